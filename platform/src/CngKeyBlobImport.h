// The private key of a CNG private key blob, as a key storage provider
// imports it.
#pragma once

#include <openssl/types.h>

#include <string>

#include "KeyStorage.h"

namespace qelwin {

// "RSAFULLPRIVATEBLOB" ("RSA3": header, exponent, modulus, the primes, the
// two exponents, the coefficient, the private exponent) or "ECCPRIVATEBLOB"
// ("ECS2" of P-256, P-384 or P-521: X, Y, the private value). Null for
// another type, another magic, or a blob whose sizes do not match its
// length; never reads past the blob.
EVP_PKEY* KeyFromPrivateBlob(const std::wstring& type, const KeyBytes& blob);

} // namespace qelwin
