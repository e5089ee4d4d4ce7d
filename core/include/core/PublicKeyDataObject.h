// The public-key data object (tag 7F 49) that the cards return: an RSA key
// (modulus 81, exponent 82) or an elliptic-curve point (86).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnel {
namespace Core {

class TlvObject;

class PublicKeyDataObject {
public:
    virtual ~PublicKeyDataObject();
    // 0 RSA, 1 ECC.
    virtual uint32_t GetKeyType() const = 0;

    // Parses the 7F 49 object at the start of `data`; `consumed` receives
    // its size. Throws TarnelCoreException on malformed input.
    static std::unique_ptr<PublicKeyDataObject> Decode(const uint8_t* data, uint32_t length, uint32_t* consumed = nullptr);
};

class RSAPublicKeyDataObject : public PublicKeyDataObject {
public:
    explicit RSAPublicKeyDataObject(const TlvObject& keyTemplate);
    uint32_t GetKeyType() const override { return 0; }
    const std::vector<uint8_t>& GetModulus() const { return modulus_; }
    const std::vector<uint8_t>& GetExponent() const { return exponent_; }

private:
    std::vector<uint8_t> modulus_;
    std::vector<uint8_t> exponent_;
};

class ECCPublicKeyDataObject : public PublicKeyDataObject {
public:
    explicit ECCPublicKeyDataObject(const TlvObject& keyTemplate);
    uint32_t GetKeyType() const override { return 1; }
    const std::vector<uint8_t>& GetPoint() const { return point_; }

private:
    std::vector<uint8_t> point_;
};

} // namespace Core
} // namespace Tarnel
