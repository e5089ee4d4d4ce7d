// DER encodings of OpenSSL objects as byte vectors.
#pragma once

#include <openssl/x509.h>

#include <vector>

namespace qelstd {

// The DER of a name; empty for null or when it does not encode.
std::vector<unsigned char> NameDer(const X509_NAME* name);
// The bytes of an ASN.1 string; empty for null.
std::vector<unsigned char> StringBytes(const ASN1_STRING* value);

} // namespace qelstd
