// Hash-algorithm numbers of the time-stamp library: 0 none, 1 SHA-1,
// 2 SHA-224, 3 SHA-256, 4 SHA-384, 5 SHA-512.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace QelTsp2Lib {

using TspHashAlg = int;

namespace TspHash {

// The number of a dotted digest OID; 102 for null, 112 outside the table.
TspHashAlg FromOid(const char* oid);
// "SHA1" ... "SHA512"; empty for other numbers.
std::string GetName(TspHashAlg alg);
// The OpenSSL digest; 112 when OpenSSL lacks SHA-224 to SHA-512, null for
// SHA-1 missing and for numbers outside 1 to 5.
const EVP_MD* GetDigest(TspHashAlg alg);

} // namespace TspHash
} // namespace QelTsp2Lib
