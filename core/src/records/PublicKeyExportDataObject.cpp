#include "core/PublicKeyExportDataObject.h"

#include "common/CoreExceptions.h"
#include "core/TlvObject.h"

namespace Tarnel {
namespace Core {

namespace {

[[noreturn]] void FormatError(const wchar_t* message)
{
    throw TarnelCoreException(TarnelCoreException::InvalidFormat, message);
}

} // namespace

void PublicKeyExportDataObject::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed)
{
    uint32_t templateSize = 0;
    const TlvObject outer(data, length, &templateSize);
    if (!outer.HasTag(0xA8))
        FormatError(L"PublicKeyExportDataObject::Decode : Incorrect tag found while parsing template for verification of digital signature.");

    const std::vector<uint8_t>& body = outer.GetValue();
    const uint8_t* base = body.data();
    const uint32_t size = static_cast<uint32_t>(body.size());
    uint32_t pos = 0;
    uint32_t used = 0;

    const TlvObject signatureTemplate(base, size, &used);
    if (!signatureTemplate.HasTag(0xB6))
        FormatError(L"PublicKeyExportDataObject::ParseChipSerialNumber : Incorrect tag found while parsing digital signature template.");
    const std::vector<uint8_t>& b6 = signatureTemplate.GetValue();
    const TlvObject keyReference(b6.data(), static_cast<uint32_t>(b6.size()));
    if (!keyReference.HasTag(0x83))
        FormatError(L"PublicKeyExportDataObject::ParseChipSerialNumber : Incorrect tag found while parsing Key Reference data object.");
    pos += used;

    std::unique_ptr<PublicKeyDataObject> publicKey = PublicKeyDataObject::Decode(base + pos, size - pos, &used);
    pos += used;

    const TlvObject generation(base + pos, size - pos, &used);
    if (!generation.HasTag(0xC0))
        FormatError(L"PublicKeyExportDataObject::ParseKeyGenerationDataObject : Incorrect tag found while parsing Key Generation data object.");
    if (generation.GetValue().size() != 1)
        FormatError(L"PublicKeyExportDataObject::ParseKeyGenerationDataObject : Incorrect length of Key Generation data object.");
    pos += used;
    const uint32_t signedEnd = pos;

    const TlvObject signature(base + pos, size - pos, &used);
    if (!signature.HasTag(0x9E))
        FormatError(L"PublicKeyExportDataObject::ParseSignature : Incorrect tag found while parsing Digital Signature data object.");

    // Only a complete parse replaces the fields.
    chipSerialNumber_ = keyReference.GetValue();
    publicKey_ = std::move(publicKey);
    keyGenerationData_ = generation.GetValue()[0];
    signedData_.assign(base, base + signedEnd);
    signature_ = signature.GetValue();
    if (consumed != nullptr)
        *consumed = templateSize;
}

} // namespace Core
} // namespace Tarnel
