// An RSA public key made from its two numbers.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstddef>

namespace qelwin {

// The key of modulus n and public exponent e (unsigned big-endian bytes);
// null when OpenSSL cannot make it. The caller frees it with EVP_PKEY_free.
EVP_PKEY* RsaPublicKeyFromParts(const unsigned char* n, size_t nLength, const unsigned char* e, size_t eLength);
// The same from the two numbers themselves.
EVP_PKEY* RsaPublicKeyFromNumbers(const BIGNUM* n, const BIGNUM* e);

} // namespace qelwin
