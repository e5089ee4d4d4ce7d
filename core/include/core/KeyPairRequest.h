// An elliptic-curve key-pair request: the curve kind and, for an import, the
// public point X || Y and the private value. Without material the card
// generates the pair.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

class KeyPairRequest {
public:
    static constexpr uint32_t MaxPointLength = 132;
    static constexpr uint32_t MaxPrivateLength = 66;

    KeyPairRequest();
    ~KeyPairRequest();
    KeyPairRequest(const KeyPairRequest&) = default;
    KeyPairRequest& operator=(const KeyPairRequest&) = default;

    // Sets the kind and zeroes the rest.
    void Clear(uint32_t kind);
    // True when the request carries no key material.
    bool IsOnCardGeneration() const { return pointLength_ == 0 && privateLength_ == 0; }

    // False (and nothing changed) when the bytes do not fit.
    bool SetPublicPoint(const uint8_t* point, uint32_t length);
    bool SetPrivateValue(const uint8_t* value, uint32_t length);

    uint32_t GetKind() const { return kind_; }
    const uint8_t* GetPublicPoint() const { return point_; }
    uint32_t GetPublicPointLength() const { return pointLength_; }
    const uint8_t* GetPrivateValue() const { return private_; }
    uint32_t GetPrivateValueLength() const { return privateLength_; }

private:
    uint32_t kind_;
    uint8_t point_[MaxPointLength];
    uint32_t pointLength_;
    uint8_t private_[MaxPrivateLength];
    uint32_t privateLength_;
};

} // namespace Core
} // namespace Tarnel
