#include "core/RsaPrivateKeyData.h"

#include <openssl/crypto.h>

#include <cstring>

#include "common/CoreResult.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr uint32_t kHeaderLength = 20;
constexpr uint8_t kPrivateKeyBlob = 7;
constexpr uint8_t kBlobVersion = 2;
constexpr uint32_t kCalgRsaKeyx = 0xA400;
constexpr uint32_t kCalgRsaSign = 0x2400;
constexpr uint32_t kMagicRsa2 = 0x32415352; // "RSA2"

uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
           | static_cast<uint32_t>(p[3]) << 24;
}

// Copies `count` little-endian bytes big-endian into `field`.
const uint8_t* TakeReversed(const uint8_t* from, uint32_t count, uint8_t* field, uint32_t* fieldLength)
{
    for (uint32_t i = 0; i < count; ++i)
        field[i] = from[count - 1 - i];
    *fieldLength = count;
    return from + count;
}

} // namespace

RsaPrivateKeyData::RsaPrivateKeyData()
{
    Clear();
}

RsaPrivateKeyData::~RsaPrivateKeyData()
{
    Clear();
}

void RsaPrivateKeyData::Clear()
{
    OPENSSL_cleanse(this, sizeof *this);
}

bool RsaPrivateKeyData::SetPart(Part part, const uint8_t* value, uint32_t length)
{
    uint8_t* field = nullptr;
    uint32_t* fieldLength = nullptr;
    uint32_t limit = 256;
    switch (part) {
    case Modulus:
        field = modulus_, fieldLength = &modulusLength_, limit = sizeof modulus_;
        break;
    case PublicExponent:
        field = publicExponent_, fieldLength = &publicExponentLength_, limit = 3;
        break;
    case PrivateExponent:
        field = privateExponent_, fieldLength = &privateExponentLength_, limit = sizeof privateExponent_;
        break;
    case Prime1:
        field = p_, fieldLength = &pLength_;
        break;
    case Prime2:
        field = q_, fieldLength = &qLength_;
        break;
    case Exponent1:
        field = dP_, fieldLength = &dPLength_;
        break;
    case Exponent2:
        field = dQ_, fieldLength = &dQLength_;
        break;
    case Coefficient:
        field = qInv_, fieldLength = &qInvLength_;
        break;
    }
    if (field == nullptr || value == nullptr || length == 0 || length > limit)
        return false;
    std::memcpy(field, value, length);
    *fieldLength = length;
    return true;
}

int RsaPrivateKeyData::LoadFromPrivateKeyBlob(const uint8_t* blob, uint32_t length, uint32_t* keySpec)
{
    if (blob == nullptr || length <= kHeaderLength)
        return ERR_OPERATION_FAILED;
    const uint32_t algorithm = ReadLe32(blob + 4);
    const uint32_t bits = ReadLe32(blob + 12);
    const uint32_t exponent = ReadLe32(blob + 16);
    if (blob[0] != kPrivateKeyBlob || blob[1] != kBlobVersion || blob[2] != 0 || blob[3] != 0
        || (algorithm != kCalgRsaKeyx && algorithm != kCalgRsaSign) || ReadLe32(blob + 8) != kMagicRsa2)
        return ERR_OPERATION_FAILED;
    // A bit length that is not a multiple of 16 would make the halves
    // overlap the blob's end.
    if (bits < 1024 || bits > 4096 || bits % 16 != 0 || exponent >= (1u << 24))
        return ERR_OPERATION_FAILED;
    if (length != kHeaderLength + 9 * (bits / 16))
        return ERR_OPERATION_FAILED;

    const uint32_t full = bits / 8;
    const uint32_t half = bits / 16;
    const uint8_t* cursor = blob + kHeaderLength;
    cursor = TakeReversed(cursor, full, modulus_, &modulusLength_);
    cursor = TakeReversed(cursor, half, p_, &pLength_);
    cursor = TakeReversed(cursor, half, q_, &qLength_);
    cursor = TakeReversed(cursor, half, dP_, &dPLength_);
    cursor = TakeReversed(cursor, half, dQ_, &dQLength_);
    cursor = TakeReversed(cursor, half, qInv_, &qInvLength_);
    TakeReversed(cursor, full, privateExponent_, &privateExponentLength_);

    uint32_t exponentLength = 1;
    while (exponentLength < 3 && (exponent >> (8 * exponentLength)) != 0)
        ++exponentLength;
    for (uint32_t i = 0; i < exponentLength; ++i)
        publicExponent_[i] = static_cast<uint8_t>(exponent >> (8 * (exponentLength - 1 - i)));
    publicExponentLength_ = exponentLength;

    if (keySpec != nullptr)
        *keySpec = algorithm == kCalgRsaSign ? 2 : 1;
    return OK;
}

} // namespace Core
} // namespace Tarnel
