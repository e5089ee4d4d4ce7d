/*
 * Carries out private-key operations by looking up the key's card record and handing it to the
 * reader-card pair. The object itself holds just the card object id, and the lookup is repeated
 * for each operation, so a record that has gone is noticed at the next use. GetPublicKey follows
 * the record to its public partner on the card and fills an object whose class the derived key
 * chooses. The RSA and ECC classes differ only in their key type and in that choice.
 */
#include "objects/AsymPrivateKey.h"

#include <new>

#include "common/CoreResult.h"
#include "core/CardRecords.h"
#include "core/EccPublicKey.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "objects/CardRecordLookup.h"

namespace Tarnel {
namespace Core {

AsymPrivateKey::AsymPrivateKey(uint32_t keyType, uint32_t cardObjectId) : Key(keyType)
{
    SetCardObjectId(cardObjectId);
}

AsymPrivateKey::~AsymPrivateKey() = default;

CardPrivateKeyRecord* AsymPrivateKey::FindCardRecord(ReaderCardPair* pair) const
{
    return pair == nullptr ? nullptr : Pkcs11::RecordById(pair->GetPrivateKeyList(false), GetCardObjectId());
}

std::unique_ptr<AsymPublicKey> AsymPrivateKey::GetPublicKey(ReaderCardPair* pair) const
{
    CardPrivateKeyRecord* record = FindCardRecord(pair);
    // Each step passes a null on to the next. A null pair has already given a null record, so the
    // pair is never dereferenced then.
    CardPublicKeyRecord* publicRecord = record == nullptr ? nullptr : pair->FindPublicKeyOfPrivateKey(record);
    const CardPublicKey* cardKey = publicRecord == nullptr ? nullptr : pair->GetCardPublicKey(publicRecord, false);
    if (cardKey == nullptr)
        return nullptr;
    std::unique_ptr<AsymPublicKey> key = CreatePublicKeyObject();
    // On a failed load the unique_ptr frees the half-made object.
    if (!key || key->LoadFromCardPublicKey(cardKey) != OK)
        return nullptr;
    // This is the id of the public record, not of this private key, so that the new object leads
    // back to its own record.
    key->SetCardObjectId(publicRecord->GetObjectId());
    return key;
}

int32_t AsymPrivateKey::Sign(ReaderCardPair* pair, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                             uint32_t* signatureLength, uint32_t scheme) const
{
    CardPrivateKeyRecord* record = FindCardRecord(pair);
    // A null pair ends here as well, and the signature buffer and its length stay untouched.
    if (record == nullptr)
        return ERR_OPERATION_FAILED;
    return pair->Sign(record, data, dataLength, signature, signatureLength, scheme);
}

int32_t AsymPrivateKey::Sign(ReaderCardPair* pair, Hash* hash, uint8_t* signature, uint32_t* signatureLength,
                             uint32_t scheme) const
{
    CardPrivateKeyRecord* record = FindCardRecord(pair);
    if (record == nullptr)
        return ERR_OPERATION_FAILED;
    return pair->Sign(record, hash, signature, signatureLength, scheme);
}

int32_t AsymPrivateKey::Decrypt(ReaderCardPair* pair, const uint8_t* cryptogram, uint32_t cryptogramLength,
                                uint8_t* output, uint32_t* outputLength, uint32_t scheme) const
{
    CardPrivateKeyRecord* record = FindCardRecord(pair);
    if (record == nullptr)
        return ERR_OPERATION_FAILED;
    return pair->Decrypt(record, cryptogram, cryptogramLength, output, outputLength, scheme);
}

uint32_t AsymPrivateKey::AuthCodeOf(const CardPrivateKeyRecord& record)
{
    const uint32_t code = record.common.accessClass;
    // Codes 1 to 5 are kept and others fall back to the user PIN: 3 stays 3, while 0 and 6 both
    // become 1.
    return code >= 1 && code <= 5 ? code : 1;
}

RsaPrivateKey::RsaPrivateKey(uint32_t cardObjectId) : AsymPrivateKey(TypeRsaPrivate, cardObjectId) {}
RsaPrivateKey::~RsaPrivateKey() = default;

std::unique_ptr<AsymPublicKey> RsaPrivateKey::CreatePublicKeyObject() const
{
    // When memory is short the pointer is empty and nothing is thrown; GetPublicKey tests for
    // that.
    return std::unique_ptr<AsymPublicKey>(new (std::nothrow) RsaPublicKey());
}

EccPrivateKey::EccPrivateKey(uint32_t cardObjectId) : AsymPrivateKey(TypeEccPrivate, cardObjectId) {}
EccPrivateKey::~EccPrivateKey() = default;

std::unique_ptr<AsymPublicKey> EccPrivateKey::CreatePublicKeyObject() const
{
    return std::unique_ptr<AsymPublicKey>(new (std::nothrow) EccPublicKey());
}

} // namespace Core
} // namespace Tarnel
