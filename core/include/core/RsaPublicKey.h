// An RSA public key (big-endian modulus and exponent) over OpenSSL.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Key.h"

namespace Tarnel {
namespace Core {

class RsaPublicKey : public AsymPublicKey {
public:
    RsaPublicKey();
    ~RsaPublicKey() override;

    // 101 for a null pointer or a zero length, 100 when memory runs out.
    int SetKey(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent, uint32_t exponentLength);
    // An RSA "PUBLIC KEY" (SubjectPublicKeyInfo) in PEM form: 101 when it
    // does not parse, 104 when modulus or exponent exceeds 512 bytes.
    int LoadFromPem(const char* text);

    int Encrypt(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* outputLength, int padding) override;
    int VerifyRaw(const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                  uint32_t signatureLength) override;
    int Verify(Hash* hash, const uint8_t* signature, uint32_t signatureLength, int padding) override;
    int LoadFromCardPublicKey(const CardPublicKey* key) override;

    const uint8_t* GetModulus() const { return modulus_.data(); }
    uint32_t GetModulusLength() const { return static_cast<uint32_t>(modulus_.size()); }
    const uint8_t* GetExponent() const { return exponent_.data(); }
    uint32_t GetExponentLength() const { return static_cast<uint32_t>(exponent_.size()); }

private:
    std::vector<uint8_t> modulus_;
    std::vector<uint8_t> exponent_;
};

} // namespace Core
} // namespace Tarnel
