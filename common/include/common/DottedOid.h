// The dotted text of an object identifier as the libraries keep it.
#pragma once

#include <openssl/asn1.h>

#include <string>

namespace qelstd {

// Empty for a null object, one OpenSSL cannot write, or text of 128
// characters or more.
std::string DottedOid(const ASN1_OBJECT* object);

// The whole dotted text, however long; empty for a null object or one
// OpenSSL cannot write.
std::string WholeDottedOid(const ASN1_OBJECT* object);

} // namespace qelstd
