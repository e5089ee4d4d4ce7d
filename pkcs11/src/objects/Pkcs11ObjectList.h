// The objects of one token, loaded from its card once and shared by all
// sessions of the token; handles are issued from 1 in loading order
// (certificates, public keys, private keys, data files).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/CoreObjectList.h"

namespace Tarnel {
namespace Core {
class ReaderCardPair;
class CardPrivateKeyRecord;
class CardPublicKeyRecord;
class CardRecord;
} // namespace Core

namespace Pkcs11 {

class Pkcs11ObjectList : public Core::CoreObjectList {
public:
    // The kinds of the loaded mask, coded as the template helpers code
    // object classes.
    static constexpr uint32_t LoadedCertificates = 1;
    static constexpr uint32_t LoadedPrivateKeys = 2;
    static constexpr uint32_t LoadedPublicKeys = 4;
    static constexpr uint32_t LoadedData = 16;

    ~Pkcs11ObjectList() override;

    // With mask 0 whether anything is loaded, else whether a kind of the
    // mask is.
    bool IsLoaded(uint32_t mask = 0) const { return mask == 0 ? loadedMask_ != 0 : (loadedMask_ & mask) != 0; }
    // Loads every object of the card and its key identifier; the objects
    // loaded before a failure stay, and the list is not loaded again.
    CK_RV AddAllObjectsFromCard(Core::ReaderCardPair& pair);

    // The object of a PKCS#11 handle (see CoreObjectList::FindObject).
    Core::CoreObject* FindObject(CK_OBJECT_HANDLE handle, bool lock = false);
    // The next object after `handle` (0: the first) that the session may see
    // and that matches the template; 0 at the end.
    CK_OBJECT_HANDLE FindNextMatchingObject(CK_OBJECT_HANDLE handle, const std::vector<CK_ATTRIBUTE>& pattern,
                                            bool privateSession, Core::ReaderCardPair& pair);
    // One attribute of an object, with the size protocol of PKCS#11.
    CK_RV GetPkcs11AttributeValue(const Core::CoreObject& object, CK_ATTRIBUTE& attribute,
                                  Core::ReaderCardPair& pair) const;
    // CKA_CLASS and CKA_KEY_TYPE of an object. Only RSA keys have a key
    // class the module supports: the EC keys of a card answer 0.
    static CK_OBJECT_CLASS GetPkcs11KeyClass(const Core::CoreObject& object);
    static CK_KEY_TYPE GetPkcs11KeyType(const Core::CoreObject& object);

    // Writing (ObjectListWrite.cpp).
    // A new object under the next free handle; 0 when none is free (the
    // object is then destroyed).
    CK_OBJECT_HANDLE AddObject(std::unique_ptr<Core::CoreObject> object);
    // Removes and destroys an object; false for an unknown handle.
    bool RemoveObject(CK_OBJECT_HANDLE handle);
    // Adds the two halves of a key pair just generated or imported; an id
    // or label given is written into both card records first.
    CK_RV AddKeyPair(Core::ReaderCardPair& pair, Core::CardPublicKeyRecord* publicRecord,
                     Core::CardPrivateKeyRecord* privateRecord, CK_OBJECT_HANDLE& publicHandle,
                     CK_OBJECT_HANDLE& privateHandle, const std::vector<uint8_t>& id, const std::string& label);
    // The card record behind an object, none when it is gone or the object
    // has none.
    static Core::CardRecord* RecordOf(const Core::CoreObject& object, Core::ReaderCardPair& pair);
    // Writes CKA_ID and CKA_LABEL (either may be absent: null) into the
    // object's card record and has the card update it.
    CK_RV StoreCryptokiAndLabel(Core::CoreObject& object, Core::ReaderCardPair& pair, const uint8_t* id,
                                size_t idLength, const char* label, size_t labelLength);
    // Changes one attribute; `loginFromCache` logs the card in with the
    // user's cached PIN when the change replaces data on the card.
    CK_RV SetPkcs11AttributeValue(Core::CoreObject& object, const CK_ATTRIBUTE& attribute,
                                  Core::ReaderCardPair& pair, const std::function<CK_RV()>& loginFromCache);

private:
    uint32_t loadedMask_ = 0;
};

} // namespace Pkcs11
} // namespace Tarnel
