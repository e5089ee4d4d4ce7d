/*
 * Holds certificates, stored files and public keys as objects built from copies of the caller's
 * bytes, so the source buffers need not outlive the constructors.
 */
#include "core/CardObjects.h"

namespace Tarnel {
namespace Core {

namespace {
// A null pointer gives an empty vector whatever the length; otherwise length bytes must be
// readable.
std::vector<uint8_t> Copy(const uint8_t* data, uint32_t length)
{
    return data != nullptr ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>();
}
} // namespace

CardCertificate::CardCertificate(const uint8_t* data, uint32_t length) : data_(Copy(data, length)) {}
CardCertificate::~CardCertificate() = default;

CardFileStorage::CardFileStorage(const uint8_t* data, uint32_t length) : data_(Copy(data, length)) {}
CardFileStorage::~CardFileStorage() = default;

CardPublicKey::~CardPublicKey() = default;

CardPublicKeyRSA::CardPublicKeyRSA(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent,
                                   uint32_t exponentLength)
    : CardPublicKey(KindRSA), modulus_(Copy(modulus, modulusLength)), exponent_(Copy(exponent, exponentLength))
{
}

// Copies through the copy constructor, kind included; the caller owns the result and must delete
// it.
CardPublicKey* CardPublicKeyRSA::Clone() const
{
    return new CardPublicKeyRSA(*this);
}

CardPublicKeyECC::CardPublicKeyECC(uint8_t curveType, const uint8_t* point, uint32_t pointLength)
    : CardPublicKey(KindECC), curveType_(curveType), point_(Copy(point, pointLength))
{
}

// Carries the curve type along with the point; ownership passes to the caller here too.
CardPublicKey* CardPublicKeyECC::Clone() const
{
    return new CardPublicKeyECC(*this);
}

} // namespace Core
} // namespace Tarnel
