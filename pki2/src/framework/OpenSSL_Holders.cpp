// The two legacy free functions, compiled here alone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "pki2/OpenSSL_Holders.h"

#include <openssl/ec.h>
#include <openssl/rsa.h>

namespace QelPKI2Lib::detail {

void FreeEcKey(EC_KEY* key)
{
    EC_KEY_free(key);
}

void FreeRsa(RSA* key)
{
    RSA_free(key);
}

} // namespace QelPKI2Lib::detail
