// The private key of a certificate as OpenSSL's EVP_PKEY, through the
// provider context its key-provider property names; both are released with
// the holder.
#pragma once

#include <openssl/evp.h>

#include <memory>

#include "CryptoApiCardCsp.h"
#include "CryptoApiObjects.h"
#include "platform/CryptoApiCertKey.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {

class CertificateKey {
public:
    CertificateKey() = default;
    ~CertificateKey() {
        if (m_key != 0)
            CryptDestroyKey(m_key);
        if (m_provider != 0)
            CryptReleaseContext(m_provider, 0);
    }
    CertificateKey(const CertificateKey&) = delete;
    CertificateKey& operator=(const CertificateKey&) = delete;

    // False with the last error set when the key cannot be had.
    bool Open(PCCERT_CONTEXT certificate) {
        DWORD keySpec = 0;
        BOOL callerFree = 0;
        if (!CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &m_provider, &keySpec, &callerFree))
            return false;
        if (!CryptGetUserKey(m_provider, keySpec == 0 ? AT_KEYEXCHANGE : keySpec, &m_key))
            return false;
        m_object = KeyHandles().Get(m_key);
        if (m_object && m_object->card)
            m_cardKey.reset(CardPrivateKey(*m_object));
        if (!m_object || !m_object->key || (m_object->card && !m_cardKey)) {
            SetLastError(static_cast<uint32_t>(NTE_BAD_KEY));
            return false;
        }
        return true;
    }
    EVP_PKEY* Key() const { return m_cardKey ? m_cardKey.get() : m_object ? m_object->key.get() : nullptr; }
    // The code the token refused a private operation of a card key with, 0 if none.
    uint32_t Failure() const { return m_cardKey ? CardKeyFailure(m_cardKey.get()) : 0; }

private:
    HCRYPTPROV m_provider = 0;
    HCRYPTKEY m_key = 0;
    std::shared_ptr<KeyObject> m_object;
    EvpKey m_cardKey; // a card key's, whose private operations go to its token
};

} // namespace qelwin
