// The bytes of certificates, file storages and public keys that a card
// object has exported from the card.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

// DER bytes of a certificate exported from the card.
class CardCertificate {
public:
    CardCertificate(const uint8_t* data, uint32_t length);
    virtual ~CardCertificate();
    const uint8_t* Data() const { return data_.data(); }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

// The bytes of a file storage or certificate request.
class CardFileStorage {
public:
    CardFileStorage(const uint8_t* data, uint32_t length);
    virtual ~CardFileStorage();
    const uint8_t* Data() const { return data_.data(); }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

class CardPublicKey {
public:
    enum Kind : uint32_t { KindRSA = 0, KindECC = 1 };
    virtual ~CardPublicKey();
    // A new object of the same class with copies of the bytes; the caller owns it.
    virtual CardPublicKey* Clone() const = 0;
    uint32_t GetKind() const { return kind_; }

protected:
    explicit CardPublicKey(uint32_t kind) : kind_(kind) {}

private:
    uint32_t kind_;
};

class CardPublicKeyRSA : public CardPublicKey {
public:
    CardPublicKeyRSA(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent, uint32_t exponentLength);
    CardPublicKey* Clone() const override;
    const uint8_t* Modulus() const { return modulus_.data(); }
    uint32_t ModulusLength() const { return static_cast<uint32_t>(modulus_.size()); }
    const uint8_t* Exponent() const { return exponent_.data(); }
    uint32_t ExponentLength() const { return static_cast<uint32_t>(exponent_.size()); }

private:
    std::vector<uint8_t> modulus_;
    std::vector<uint8_t> exponent_;
};

class CardPublicKeyECC : public CardPublicKey {
public:
    // Curve type 1 is NIST P-384.
    CardPublicKeyECC(uint8_t curveType, const uint8_t* point, uint32_t pointLength);
    CardPublicKey* Clone() const override;
    uint8_t CurveType() const { return curveType_; }
    const uint8_t* Point() const { return point_.data(); }
    uint32_t PointLength() const { return static_cast<uint32_t>(point_.size()); }

private:
    uint8_t curveType_;
    std::vector<uint8_t> point_;
};

} // namespace Core
} // namespace Tarnel
