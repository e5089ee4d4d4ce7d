// The private keys of the card as core objects. They keep no key material:
// a key names its card record by the record's object id, and every use of
// it goes to the card through the reader-card pair.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Key.h"

namespace Tarnel {
namespace Core {

class CardPrivateKeyRecord;
class Hash;
class ReaderCardPair;

class AsymPrivateKey : public Key {
public:
    ~AsymPrivateKey() override;

    // A new, empty public-key object of the matching class; none when
    // memory is short.
    virtual std::unique_ptr<AsymPublicKey> CreatePublicKeyObject() const = 0;

    // The card's private-key record with the key's object id; none when it
    // is gone or there is no pair.
    CardPrivateKeyRecord* FindCardRecord(ReaderCardPair* pair) const;
    // The public key of the key's pair as the card holds it, loaded into a
    // new object that the caller owns; none when the card has none.
    std::unique_ptr<AsymPublicKey> GetPublicKey(ReaderCardPair* pair) const;
    // The card's signature over raw data or over a hash's value, and the
    // card's decryption (scheme 1 PSS or OAEP): the pair's results, 106
    // when the key's record is not found.
    int32_t Sign(ReaderCardPair* pair, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                 uint32_t* signatureLength, uint32_t scheme) const;
    int32_t Sign(ReaderCardPair* pair, Hash* hash, uint8_t* signature, uint32_t* signatureLength,
                 uint32_t scheme) const;
    int32_t Decrypt(ReaderCardPair* pair, const uint8_t* cryptogram, uint32_t cryptogramLength, uint8_t* output,
                    uint32_t* outputLength, uint32_t scheme) const;

    // The code of the PIN a key's record asks for: the user PIN (1) or a
    // reference of the eSign PIN.
    static uint32_t AuthCodeOf(const CardPrivateKeyRecord& record);

protected:
    AsymPrivateKey(uint32_t keyType, uint32_t cardObjectId);
};

class RsaPrivateKey : public AsymPrivateKey {
public:
    explicit RsaPrivateKey(uint32_t cardObjectId);
    ~RsaPrivateKey() override;
    std::unique_ptr<AsymPublicKey> CreatePublicKeyObject() const override;
};

class EccPrivateKey : public AsymPrivateKey {
public:
    explicit EccPrivateKey(uint32_t cardObjectId);
    ~EccPrivateKey() override;
    std::unique_ptr<AsymPublicKey> CreatePublicKeyObject() const override;
};

} // namespace Core
} // namespace Tarnel
