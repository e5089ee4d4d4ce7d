/*
 * Computes the identifier that ties a certificate, a public key and a private key together, and
 * stores it with the object. SetCryptokiID passes the object to ComputeId, which tells its class
 * by dynamic casts, gets the public key that belongs to it and hashes that key, so the members of
 * one pair end up with equal identifiers. Only the private key has to fetch its public key through
 * the card pair.
 */
#include "objects/CryptokiId.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/CoreResult.h"
#include "core/CardRecords.h"
#include "core/Certificate.h"
#include "core/ReaderCardPair.h"
#include "core/EccPublicKey.h"
#include "core/RsaPublicKey.h"
#include "logging/Pkcs11Log.h"
#include "objects/AsymPrivateKey.h"
#include "objects/AttributeBlock.h"
#include "objects/FileStorage.h"
#include "objects/KeyIdentifier.h"

namespace Tarnel {
namespace Core {

namespace {

using Pkcs11::LogPkcs11;

// The identifier of a public key; empty for a key of another class.
std::vector<uint8_t> PublicKeyId(const AsymPublicKey& key)
{
    if (const auto* rsa = dynamic_cast<const RsaPublicKey*>(&key))
        return Pkcs11::GetRSAKeyIdentifier(rsa->GetModulus(), rsa->GetModulusLength(), rsa->GetExponent(),
                                           rsa->GetExponentLength());
    if (const auto* ecc = dynamic_cast<const EccPublicKey*>(&key))
        return Pkcs11::GetECCKeyIdentifier(ecc->GetPoint(), ecc->GetPointLength());
    return {};
}

// OK with id still empty is a valid outcome for a data file and for a private key whose public key
// cannot be found. An empty result from PublicKeyId is an error instead.
int ComputeId(CoreObject& object, ReaderCardPair* pair, std::vector<uint8_t>& id)
{
    if (const auto* certificate = dynamic_cast<const Certificate*>(&object)) {
        const AsymPublicKey* key = certificate->GetPublicKey();
        if (key == nullptr)
            return ERR_OPERATION_FAILED;
        id = PublicKeyId(*key);
        if (id.empty()) {
            LogPkcs11(1, "CoreObject::SetCryptokiID(): problem pri ziskani CryptokiID z public klice certifikatu");
            return ERR_NO_MEMORY;
        }
        return OK;
    }
    if (const auto* key = dynamic_cast<const AsymPublicKey*>(&object)) {
        id = PublicKeyId(*key);
        return id.empty() ? ERR_NO_MEMORY : OK;
    }
    if (const auto* key = dynamic_cast<const AsymPrivateKey*>(&object)) {
        if (pair == nullptr)
            return ERR_OPERATION_FAILED;
        std::unique_ptr<AsymPublicKey> publicKey = key->GetPublicKey(pair);
        if (!publicKey) {
            // These lookups only choose the log text: either the public key record is missing, or
            // it is there but gave no key.
            CardPrivateKeyRecord* record = key->FindCardRecord(pair);
            LogPkcs11(2, record == nullptr || pair->FindPublicKeyOfPrivateKey(record) == nullptr
                             ? "CoreObject::SetCryptokiID(): nepodarilo se dohledat public key record z private key "
                               "record"
                             : "CoreObject::SetCryptokiID(): nepodarilo se dohledat public klic z public key record");
            LogPkcs11(2, "CoreObject::SetCryptokiID(): nepodarilo se dohledat public klic k privatnimu klici, "
                         "CKA_ID pro tento privatni klic nebude funkcni");
            return OK;
        }
        id = PublicKeyId(*publicKey);
        return id.empty() ? ERR_NO_MEMORY : OK;
    }
    // Asymmetric keys have returned above, so only other keys get here. The identifier is not
    // derived from the key, so a second call gives a different one.
    if (object.GetKind() == CoreObject::KindKey) {
        // Symmetric keys: two bytes from the C library's generator.
        id = {static_cast<uint8_t>(std::rand()), static_cast<uint8_t>(std::rand())};
        return OK;
    }
    if (object.GetKind() == FileStorage::KindFileStorage)
        return OK;
    LogPkcs11(1, "CoreObject::SetCryptokiID(): neznamy typ objektu");
    return ERR_INVALID_PARAMETER;
}

} // namespace

int SetCryptokiID(CoreObject& object, ReaderCardPair* pair)
{
    LogPkcs11(3, "CoreObject::SetCryptokiID(0x%p, this=0x%p);", static_cast<void*>(pair),
              static_cast<void*>(&object));
    std::vector<uint8_t> id;
    const int result = ComputeId(object, pair, id);
    // After an error the attribute block keeps what it had.
    if (result == OK)
        SetCryptokiIdBytes(object, id.data(), static_cast<uint32_t>(id.size()));
    LogPkcs11(3, "CoreObject::SetCryptokiID() => 0x%x", static_cast<unsigned>(result));
    return result;
}

} // namespace Core
} // namespace Tarnel
