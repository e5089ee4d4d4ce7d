// The dotted text of an object identifier as the libraries keep it.
#pragma once

#include <openssl/asn1.h>

#include <string>

namespace qelstd {

// Empty for a null object, one OpenSSL cannot write, or text of 128
// characters or more.
std::string DottedOid(const ASN1_OBJECT* object);

} // namespace qelstd
