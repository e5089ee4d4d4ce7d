// The dotted text of an object identifier for the crypto library's objects.
#pragma once

#include <openssl/asn1.h>

#include <string>

namespace QelCrypt2Lib {

// Throws 109 when the text cannot be had (see qelstd::DottedOid).
std::string OidText(const ASN1_OBJECT* obj);

} // namespace QelCrypt2Lib
