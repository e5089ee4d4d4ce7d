#include "tsp/TspKey.h"

#include <common/KeyParts.h>

namespace QelTsp2Lib {

TspKey::~TspKey()
{
    TspKey::Free();
}

void TspKey::Free()
{
    EVP_PKEY_free(m_pKey);
    m_pKey = nullptr;
}

EVP_PKEY* TspKey::UpRef(EVP_PKEY* key)
{
    return key && EVP_PKEY_up_ref(key) == 1 ? key : nullptr;
}

TspKey* TspKey::FromEvpPkey(EVP_PKEY* key)
{
    if (!key)
        return nullptr;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        return new TspKeyRSA(key);
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
        return new TspKeyEC(key);
    return nullptr;
}


TspKeyRSA::TspKeyRSA(EVP_PKEY* key)
{
    if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        m_pKey = UpRef(key);
}

int TspKeyRSA::GetKeyParts() const
{
    return qelstd::KeyParts(m_pKey);
}

TspKeyEC::TspKeyEC(EVP_PKEY* key)
{
    if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
        m_pKey = UpRef(key);
}

int TspKeyEC::GetKeyParts() const
{
    return qelstd::KeyParts(m_pKey);
}

} // namespace QelTsp2Lib
