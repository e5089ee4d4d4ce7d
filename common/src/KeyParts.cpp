#include "common/KeyParts.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>

namespace qelstd {

namespace {

bool HasBn(const EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    const bool has = EVP_PKEY_get_bn_param(key, name, &value) == 1 && value;
    BN_free(value);
    return has;
}

} // namespace

int KeyParts(const EVP_PKEY* key)
{
    if (!key)
        return 0;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        return (HasBn(key, OSSL_PKEY_PARAM_RSA_N) ? 1 : 0) | (HasBn(key, OSSL_PKEY_PARAM_RSA_D) ? 2 : 0);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC)
        return 0;
    size_t length = 0;
    const bool pub = EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &length) == 1;
    const bool priv = HasBn(key, OSSL_PKEY_PARAM_PRIV_KEY);
    if (!pub && !priv)
        return 0;
    return pub && priv ? 6 : (pub ? 4 : 5);
}

} // namespace qelstd
