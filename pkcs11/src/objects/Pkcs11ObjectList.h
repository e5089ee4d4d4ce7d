// The objects of one token, loaded from its card once and shared by all
// sessions of the token; handles are issued from 1 in loading order
// (certificates, public keys, private keys, data files).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "objects/Pkcs11Object.h"

namespace Tarnel {
namespace Core {
class ReaderCardPair;
class CardPrivateKeyRecord;
class CardPublicKeyRecord;
class CardRecord;
} // namespace Core

namespace Pkcs11 {

class Pkcs11ObjectList {
public:
    bool IsLoaded() const { return loaded_; }
    // Loads every object of the card and its key identifier; the objects
    // loaded before a failure stay.
    CK_RV AddAllObjectsFromCard(Core::ReaderCardPair& pair);

    Pkcs11Object* FindObject(CK_OBJECT_HANDLE handle) const;
    // The next object after `handle` (0: the first) that the session may see
    // and that matches the template; 0 at the end.
    CK_OBJECT_HANDLE FindNextMatchingObject(CK_OBJECT_HANDLE handle, const std::vector<CK_ATTRIBUTE>& pattern,
                                            bool privateSession, Core::ReaderCardPair& pair) const;
    // One attribute of an object, with the size protocol of PKCS#11.
    CK_RV GetPkcs11AttributeValue(const Pkcs11Object& object, CK_ATTRIBUTE& attribute,
                                  Core::ReaderCardPair& pair) const;
    // The card-core object behind an object, for the programs that share
    // the module's card core (CKA_CORE_OBJECT); none when it cannot be made.
    static Core::CoreObject* CoreObjectOf(const Pkcs11Object& object, Core::ReaderCardPair& pair);
    // The card record of a private key, none when it is gone.
    static Core::CardPrivateKeyRecord* PrivateKeyRecord(const Pkcs11Object& object, Core::ReaderCardPair& pair);
    // The card's code that a private key's record names for its use: the
    // user PIN (1) or a reference of the eSign PIN.
    static uint32_t KeyAuthCode(const Core::CardPrivateKeyRecord& record);

    // Objects of records the module just wrote: a public key read from the
    // card (none when it cannot be read), a private key with the public
    // key of its pair; a certificate from its DER (false when it does not
    // parse).
    static std::unique_ptr<Pkcs11Object> MakePublicKeyObject(Core::CardPublicKeyRecord& record,
                                                             Core::ReaderCardPair& pair);
    static std::unique_ptr<Pkcs11Object> MakePrivateKeyObject(Core::CardPrivateKeyRecord& record,
                                                              Core::ReaderCardPair& pair);
    static bool LoadCertificateObject(Pkcs11Object& object, const uint8_t* der, uint32_t length);

    // Writing (ObjectListWrite.cpp).
    // A new object under the next free handle; 0 when none is free (the
    // object is then destroyed).
    CK_OBJECT_HANDLE AddObject(std::unique_ptr<Pkcs11Object> object) { return Add(std::move(object)); }
    // Removes and destroys an object; false for an unknown handle.
    bool RemoveObject(CK_OBJECT_HANDLE handle);
    // Every handle, in list order.
    std::vector<CK_OBJECT_HANDLE> Handles() const;
    // Adds the two halves of a key pair just generated or imported; an id
    // or label given is written into both card records first.
    CK_RV AddKeyPair(Core::ReaderCardPair& pair, Core::CardPublicKeyRecord* publicRecord,
                     Core::CardPrivateKeyRecord* privateRecord, CK_OBJECT_HANDLE& publicHandle,
                     CK_OBJECT_HANDLE& privateHandle, const std::vector<uint8_t>& id, const std::string& label);
    // The card record behind an object, none when it is gone or the object
    // has none.
    static Core::CardRecord* RecordOf(const Pkcs11Object& object, Core::ReaderCardPair& pair);
    // Writes CKA_ID and CKA_LABEL (either may be absent: null) into the
    // object's card record and has the card update it.
    CK_RV StoreCryptokiAndLabel(Pkcs11Object& object, Core::ReaderCardPair& pair, const uint8_t* id, size_t idLength,
                                const char* label, size_t labelLength);
    // Changes one attribute; `loginFromCache` logs the card in with the
    // user's cached PIN when the change replaces data on the card.
    CK_RV SetPkcs11AttributeValue(Pkcs11Object& object, const CK_ATTRIBUTE& attribute, Core::ReaderCardPair& pair,
                                  const std::function<CK_RV()>& loginFromCache);

private:
    CK_OBJECT_HANDLE Add(std::unique_ptr<Pkcs11Object> object);
    CK_RV AddCertificates(Core::ReaderCardPair& pair);
    CK_RV AddPublicKeys(Core::ReaderCardPair& pair);
    CK_RV AddPrivateKeys(Core::ReaderCardPair& pair);
    CK_RV AddFileStorages(Core::ReaderCardPair& pair);

    std::vector<std::pair<CK_OBJECT_HANDLE, std::unique_ptr<Pkcs11Object>>> objects_;
    CK_OBJECT_HANDLE lastHandle_ = 0;
    bool loaded_ = false;
};

} // namespace Pkcs11
} // namespace Tarnel
