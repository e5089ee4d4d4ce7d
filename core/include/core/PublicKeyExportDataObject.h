// The template (tag A8) in which the card returns a generated eSign key with
// its own signature over it: B6 { 83 chip serial number }, 7F 49 key,
// C0 key generation data, 9E signature.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PublicKeyDataObject.h"

namespace Tarnel {
namespace Core {

class PublicKeyExportDataObject {
public:
    // Fills every field from the A8 template at the start of `data`;
    // `consumed` receives its size. Throws TarnelCoreException on malformed
    // input. The signature is not verified here.
    void Decode(const uint8_t* data, uint32_t length, uint32_t* consumed = nullptr);

    const std::vector<uint8_t>& GetChipSerialNumber() const { return chipSerialNumber_; }
    const PublicKeyDataObject* GetPublicKey() const { return publicKey_.get(); }
    uint8_t GetKeyGenerationData() const { return keyGenerationData_; }
    const std::vector<uint8_t>& GetSignature() const { return signature_; }
    // The template's value from its first byte to the end of C0.
    const std::vector<uint8_t>& GetSignedData() const { return signedData_; }

private:
    std::vector<uint8_t> chipSerialNumber_;
    std::unique_ptr<PublicKeyDataObject> publicKey_;
    uint8_t keyGenerationData_ = 0;
    std::vector<uint8_t> signature_;
    std::vector<uint8_t> signedData_;
};

} // namespace Core
} // namespace Tarnel
