// The objects of one token, loaded from its card once and shared by all
// sessions of the token; handles are issued from 1 in loading order
// (certificates, public keys, private keys, data files).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "objects/Pkcs11Object.h"

namespace Tarnel {
namespace Core {
class ReaderCardPair;
class CardPrivateKeyRecord;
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
    // The card record of a private key, none when it is gone.
    static Core::CardPrivateKeyRecord* PrivateKeyRecord(const Pkcs11Object& object, Core::ReaderCardPair& pair);
    // The card's code that a private key's record names for its use: the
    // user PIN (1) or a reference of the eSign PIN.
    static uint32_t KeyAuthCode(const Core::CardPrivateKeyRecord& record);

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
