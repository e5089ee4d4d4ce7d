// Reads the numbers through OpenSSL's RSA accessors.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "RsaPrivateParts.h"

#include "pki2/QelPKI2Exception.h"

#include <openssl/rsa.h>

namespace QelPKI2Lib {

// Borrows the pointers through the get0 accessors, so the key must outlive this object. A null key
// skips them and fails the same check as a public-only key, which has no d.
RsaPrivateParts::RsaPrivateParts(const RSA* key)
{
    if (key != nullptr) {
        RSA_get0_key(key, &n, &e, &d);
        RSA_get0_factors(key, &p, &q);
        RSA_get0_crt_params(key, &dmp1, &dmq1, &iqmp);
    }
    if (n == nullptr || e == nullptr || d == nullptr || p == nullptr || q == nullptr || dmp1 == nullptr ||
        dmq1 == nullptr || iqmp == nullptr)
        QelPKI2Exception::Throw(102, L"Imported RSA key is not complete!");
}

} // namespace QelPKI2Lib
