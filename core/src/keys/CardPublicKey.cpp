/*
 * Holds public keys as raw bytes: a modulus and exponent for RSA, a curve code and point for ECC.
 * The constructors copy the caller's bytes, and Clone duplicates the concrete type for callers
 * that hold only a base pointer.
 */
#include "core/CardPublicKey.h"

namespace Tarnel {
namespace Core {

namespace {

// A null pointer gives an empty vector whatever the length says, so no range is ever built from
// null.
std::vector<uint8_t> Copy(const uint8_t* bytes, uint32_t length)
{
    return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>();
}

} // namespace

CardPublicKey::~CardPublicKey() = default;

CardPublicKeyRSA::CardPublicKeyRSA(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent,
                                   uint32_t exponentLength)
    : CardPublicKey(KindRsa), modulus_(Copy(modulus, modulusLength)), exponent_(Copy(exponent, exponentLength))
{
}

std::unique_ptr<CardPublicKey> CardPublicKeyRSA::Clone() const
{
    return std::make_unique<CardPublicKeyRSA>(*this);
}

CardPublicKeyECC::CardPublicKeyECC(uint8_t curveType, const uint8_t* point, uint32_t pointLength)
    : CardPublicKey(KindEcc), curveType_(curveType), point_(Copy(point, pointLength))
{
}

std::unique_ptr<CardPublicKey> CardPublicKeyECC::Clone() const
{
    return std::make_unique<CardPublicKeyECC>(*this);
}

} // namespace Core
} // namespace Tarnel
