// The public key bytes exported from a card, as its public-key record holds
// them: an RSA modulus and exponent, or an elliptic-curve point with the
// card's curve code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnel {
namespace Core {

class CardPublicKey {
public:
    static constexpr uint32_t KindRsa = 0;
    static constexpr uint32_t KindEcc = 1;

    virtual ~CardPublicKey();
    // A new object of the same class with copies of the bytes.
    virtual std::unique_ptr<CardPublicKey> Clone() const = 0;
    uint32_t GetKind() const { return kind_; }

protected:
    explicit CardPublicKey(uint32_t kind) : kind_(kind) {}

private:
    uint32_t kind_;
};

class CardPublicKeyRSA : public CardPublicKey {
public:
    CardPublicKeyRSA(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent, uint32_t exponentLength);
    std::unique_ptr<CardPublicKey> Clone() const override;

    const uint8_t* GetModulus() const { return modulus_.data(); }
    uint32_t GetModulusLength() const { return static_cast<uint32_t>(modulus_.size()); }
    const uint8_t* GetExponent() const { return exponent_.data(); }
    uint32_t GetExponentLength() const { return static_cast<uint32_t>(exponent_.size()); }

private:
    std::vector<uint8_t> modulus_;
    std::vector<uint8_t> exponent_;
};

class CardPublicKeyECC : public CardPublicKey {
public:
    CardPublicKeyECC(uint8_t curveType, const uint8_t* point, uint32_t pointLength);
    std::unique_ptr<CardPublicKey> Clone() const override;

    // 1 is NIST P-384.
    uint8_t GetCurveType() const { return curveType_; }
    const uint8_t* GetPoint() const { return point_.data(); }
    uint32_t GetPointLength() const { return static_cast<uint32_t>(point_.size()); }

private:
    uint8_t curveType_;
    std::vector<uint8_t> point_;
};

} // namespace Core
} // namespace Tarnel
