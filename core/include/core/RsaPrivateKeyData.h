// RSA private-key material that a caller imports onto a card: the CRT
// parts, the exponents and the modulus, each big-endian with its length.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

class RsaPrivateKeyData {
public:
    RsaPrivateKeyData();
    ~RsaPrivateKeyData();
    RsaPrivateKeyData(const RsaPrivateKeyData&) = default;
    RsaPrivateKeyData& operator=(const RsaPrivateKeyData&) = default;

    // Reads a CryptoAPI PRIVATEKEYBLOB (little-endian parts). `keySpec`
    // (optional) receives 2 for a signature key, else 1. 0, or 106 when the
    // blob is not a valid RSA2 blob of 1024 to 4096 bits; the record is then
    // unchanged.
    int LoadFromPrivateKeyBlob(const uint8_t* blob, uint32_t length, uint32_t* keySpec);
    // One part given big-endian, as PKCS#11 templates carry it. Refused
    // (false, the field unchanged) when empty or longer than the part's
    // field: 512 bytes for the modulus and the private exponent, 256 for
    // the primes, their exponents and the coefficient, 3 for the public
    // exponent.
    enum Part { Modulus, PublicExponent, PrivateExponent, Prime1, Prime2, Exponent1, Exponent2, Coefficient };
    bool SetPart(Part part, const uint8_t* value, uint32_t length);
    // Zeroes every field.
    void Clear();

    const uint8_t* GetP() const { return p_; }
    uint32_t GetPLength() const { return pLength_; }
    const uint8_t* GetQ() const { return q_; }
    uint32_t GetQLength() const { return qLength_; }
    const uint8_t* GetQInv() const { return qInv_; }
    uint32_t GetQInvLength() const { return qInvLength_; }
    const uint8_t* GetDP() const { return dP_; }
    uint32_t GetDPLength() const { return dPLength_; }
    const uint8_t* GetDQ() const { return dQ_; }
    uint32_t GetDQLength() const { return dQLength_; }
    const uint8_t* GetPublicExponent() const { return publicExponent_; }
    uint32_t GetPublicExponentLength() const { return publicExponentLength_; }
    const uint8_t* GetModulus() const { return modulus_; }
    uint32_t GetModulusLength() const { return modulusLength_; }
    const uint8_t* GetPrivateExponent() const { return privateExponent_; }
    uint32_t GetPrivateExponentLength() const { return privateExponentLength_; }

private:
    uint8_t p_[256];
    uint32_t pLength_;
    uint8_t q_[256];
    uint32_t qLength_;
    uint8_t qInv_[256];
    uint32_t qInvLength_;
    uint8_t dP_[256];
    uint32_t dPLength_;
    uint8_t dQ_[256];
    uint32_t dQLength_;
    uint8_t publicExponent_[4];
    uint32_t publicExponentLength_;
    uint8_t modulus_[512];
    uint32_t modulusLength_;
    uint8_t privateExponent_[512];
    uint32_t privateExponentLength_;
};

} // namespace Core
} // namespace Tarnel
