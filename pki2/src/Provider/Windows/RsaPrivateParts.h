// The eight numbers of an OpenSSL RSA private key that the Windows private
// key blobs (CryptoAPI's PRIVATEKEYBLOB, CNG's RSAFULLPRIVATEBLOB) carry.
#pragma once

#include <openssl/types.h>

namespace QelPKI2Lib {

struct RsaPrivateParts {
    // 102 "Imported RSA key is not complete!" when the key or one of its
    // numbers is missing. The numbers stay the key's.
    explicit RsaPrivateParts(const RSA* key);

    const BIGNUM* n = nullptr;
    const BIGNUM* e = nullptr;
    const BIGNUM* d = nullptr;
    const BIGNUM* p = nullptr;
    const BIGNUM* q = nullptr;
    const BIGNUM* dmp1 = nullptr;
    const BIGNUM* dmq1 = nullptr;
    const BIGNUM* iqmp = nullptr;
};

} // namespace QelPKI2Lib
