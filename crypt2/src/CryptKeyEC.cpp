/*
 * Holds an EC key for CryptKey and reports which of its halves are present. A key of another type
 * is ignored at construction, leaving the object empty.
 */
#include "crypt2/CryptKeyEC.h"

#include "crypt2/CryptException.h"

#include <openssl/core_names.h>
#include <openssl/err.h>

namespace QelCrypt2Lib {

namespace {

bool IsEc(EVP_PKEY* key)
{
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC;
}

} // namespace

CryptKeyEC::CryptKeyEC(EVP_PKEY* key) : CryptKey(EVP_PKEY_EC)
{
    if (IsEc(key))
        m_key = UpRef(key);
}

CryptKeyEC::~CryptKeyEC()
{
    Free();
}

int CryptKeyEC::GetKeyParts() const
{
    if (!IsEc(m_key))
        return KeyNone;
    BIGNUM* priv = nullptr;
    size_t pubLength = 0;
    const bool hasPrivate = EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_PRIV_KEY, &priv) == 1 && priv;
    // The null buffer asks only for the length of the public point.
    const bool hasPublic =
        EVP_PKEY_get_octet_string_param(m_key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &pubLength) == 1 && pubLength > 0;
    BN_clear_free(priv);
    // A missing half is a normal answer here, so its OpenSSL errors must not linger in the queue.
    ERR_clear_error();
    if (hasPrivate && hasPublic)
        return KeyEcBoth;
    if (hasPrivate)
        return KeyEcPrivate;
    if (hasPublic)
        return KeyEcPublic;
    return KeyNone;
}

} // namespace QelCrypt2Lib
