// A certificate held only in memory, optionally with a key object of its own.
#pragma once

#include "pki2/ICertificate.h"

namespace QelPKI2Lib {

class QELPKI2_EXPORT CertificateMemory : public ICertificate {
public:
    CertificateMemory(const QelCrypt2Lib::X509Certificate& certificate, std::unique_ptr<IPrivateKey> key);
    // The copy gets a clone of the source's key.
    CertificateMemory(const CertificateMemory& other);
    ~CertificateMemory() override;

    KeyInfo GetPrivateKeyInfo() override;
    std::unique_ptr<IPrivateKey> GetPrivateKey() override;
    qelstd::QelBasicString<wchar_t> GetProviderName() override;
    // Nothing to remove: the certificate lives nowhere else.
    void DeleteCertificate() override;
    // Both drop the key first; the object never gains one again.
    virtual void Import(const qelstd::QelArray<unsigned char>& der);
    virtual void ImportPEM(const char* pem);

private:
    std::unique_ptr<IPrivateKey> m_key;
};

} // namespace QelPKI2Lib
