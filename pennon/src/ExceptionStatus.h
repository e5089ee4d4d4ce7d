// The status of the exception being handled, by the library that raised
// it: the crypto library, the time-stamp and HTTP clients, the certificate
// manager, the PAdES library and the PDF engine each have their family.
#pragma once

#include <cstdint>

namespace QelPennon {

// Called inside a catch clause: the family status of the exception being
// handled, or `other` for an exception of no listed class.
int32_t CurrentExceptionStatus(int32_t other);

} // namespace QelPennon
