/*
 * Holds its own copy of a certificate's bytes; a null pointer gives an empty object whatever the
 * length.
 */
#include "core/CardCertificate.h"

namespace Tarnel {
namespace Core {

CardCertificate::CardCertificate(const uint8_t* data, uint32_t length)
    : data_(data != nullptr ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>())
{
}

CardCertificate::~CardCertificate() = default;

} // namespace Core
} // namespace Tarnel
