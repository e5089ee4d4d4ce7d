// Keys of the card core: the common base and the public-key interface.
#pragma once

#include <cstdint>

#include "core/CoreObject.h"

namespace Tarnel {
namespace Core {

class CardPublicKey;
class Hash;

class Key : public CoreObject {
public:
    static constexpr uint32_t TypeRsaPublic = 0;
    static constexpr uint32_t TypeRsaPrivate = 1;
    static constexpr uint32_t TypeDes = 3;
    static constexpr uint32_t TypeTripleDes = 4;
    static constexpr uint32_t TypeRc2 = 5;
    static constexpr uint32_t TypeEccPublic = 7;
    static constexpr uint32_t TypeEccPrivate = 8;

    ~Key() override;
    uint32_t GetKeyType() const { return keyType_; }

protected:
    explicit Key(uint32_t keyType);

private:
    uint32_t keyType_;
};

// Padding and scheme argument of Encrypt and Verify.
constexpr int PaddingPkcs1 = 0;
constexpr int PaddingPssOrOaep = 1;
constexpr int PaddingEcc = 2;

// RSA or elliptic-curve public key. Results are core result codes.
class AsymPublicKey : public Key {
public:
    ~AsymPublicKey() override;

    // RSA: encrypts `data` (padding 0 PKCS#1 v1.5, 1 OAEP with SHA-256).
    // ECC (padding 2): the X coordinate of `data` (a private value) times
    // this key's point. A null `output` returns the needed size.
    virtual int Encrypt(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* outputLength, int padding) = 0;
    // RSA: opens the signature under PKCS#1 v1.5 type 1 and compares it
    // with `expected`. ECC: ECDSA over the digest `expected`, the signature
    // being r followed by s.
    virtual int VerifyRaw(const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                          uint32_t signatureLength) = 0;
    // A signature over the hash: RSA padding 0 PKCS#1 v1.5, 1 PSS (salt as
    // long as the hash, MGF1 with the hash's digest); ECC padding 2.
    virtual int Verify(Hash* hash, const uint8_t* signature, uint32_t signatureLength, int padding) = 0;
    virtual int LoadFromCardPublicKey(const CardPublicKey* key) = 0;

protected:
    explicit AsymPublicKey(uint32_t keyType);
    // Clears the attribute area and the card object id and sets the flags of
    // freshly loaded key material.
    void MarkLoaded();
};

} // namespace Core
} // namespace Tarnel
