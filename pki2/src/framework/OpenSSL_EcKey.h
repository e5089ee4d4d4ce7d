// The EC key of a named curve from its point and, when given, its private
// value, through OpenSSL's key parameters; null when OpenSSL refuses them.
// A private value marked secure (BN_secure_new) stays in memory that
// OpenSSL clears.
#pragma once

#include <openssl/ec.h>
#include <openssl/evp.h>

namespace QelPKI2Lib {

EVP_PKEY* MakeEc(const EC_GROUP* group, const EC_POINT* point, const BIGNUM* privateValue);

} // namespace QelPKI2Lib
