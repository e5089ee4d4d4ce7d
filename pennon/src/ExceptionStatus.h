// The status of the exception being handled, by the library that raised
// it: the crypto library, the time-stamp and HTTP clients, the certificate
// manager, the PAdES library and the PDF engine each have their family.
#pragma once

#include <cstdint>

namespace QelCertMgrc {
namespace Exceptions {
class CardError;
}
} // namespace QelCertMgrc

namespace QelPennon {

// The status of a certificate manager's card error: its family with the
// PKCS#11 result code that the card or the module gave.
int32_t CardErrorStatus(const QelCertMgrc::Exceptions::CardError& error);

// Called inside a catch clause: the family status of the exception being
// handled, or `other` for an exception of no listed class.
int32_t CurrentExceptionStatus(int32_t other);

} // namespace QelPennon
