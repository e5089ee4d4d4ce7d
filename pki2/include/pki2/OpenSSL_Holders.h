// Owning holders of OpenSSL objects: each frees its object when destroyed.
#pragma once

#include "pki2/Export.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

// The key types that OpenSSL 3 keeps only for compatibility.
typedef struct ec_key_st EC_KEY;
typedef struct rsa_st RSA;

namespace QelPKI2Lib {

namespace detail {
QELPKI2_EXPORT void FreeEcKey(EC_KEY* key);
QELPKI2_EXPORT void FreeRsa(RSA* key);
} // namespace detail

template <typename T, void (*Free)(T*)>
class OpenSslHolder {
public:
    explicit OpenSslHolder(T* object = nullptr) : m_object(object) {}
    ~OpenSslHolder()
    {
        if (m_object != nullptr)
            Free(m_object);
    }
    OpenSslHolder(const OpenSslHolder&) = delete;
    OpenSslHolder& operator=(const OpenSslHolder&) = delete;

    T* get() const { return m_object; }
    // Gives up ownership.
    T* release()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }
    void reset(T* object = nullptr)
    {
        if (m_object != nullptr && m_object != object)
            Free(m_object);
        m_object = object;
    }

private:
    T* m_object;
};

using BIGNUM_Holder = OpenSslHolder<BIGNUM, BN_free>;
using EC_GROUP_Holder = OpenSslHolder<EC_GROUP, EC_GROUP_free>;
using EC_KEY_Holder = OpenSslHolder<EC_KEY, detail::FreeEcKey>;
using EC_POINT_Holder = OpenSslHolder<EC_POINT, EC_POINT_free>;
using EVP_PKEY_Holder = OpenSslHolder<EVP_PKEY, EVP_PKEY_free>;
using RSA_Holder = OpenSslHolder<RSA, detail::FreeRsa>;

} // namespace QelPKI2Lib
