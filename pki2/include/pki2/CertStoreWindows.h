// A store over any open CryptoAPI store handle: the store a provider
// exposes, or the certificates of a PKCS#7 message.
#pragma once

#include "pki2/ICertStore.h"

#include <platform/CryptoApiStore.h>

namespace QelPKI2Lib {

class QELPKI2_EXPORT CertStoreWindows : public ICertStore {
public:
    // Keeps its own duplicate of a non-null handle.
    CertStoreWindows(qelwin::HCERTSTORE store, IProvider* provider);
    CertStoreWindows(const CertStoreWindows&) = delete;
    CertStoreWindows& operator=(const CertStoreWindows&) = delete;
    ~CertStoreWindows() override;

    // In the store's enumeration order.
    CertList EnumerateCerts() override;
    using ICertStore::EnumerateCerts;
    void ImportCertificatePkcs7(const char* text) override;
    // The system dialog over the store's handle.
    std::unique_ptr<ICertificate> SelectCertificateDialog() override;
    // Through the store's provider.
    void ImportRootCertificate(const RootCertificate& root) override;

    qelwin::HCERTSTORE GetStoreHandle() const { return m_store; }

protected:
    qelwin::HCERTSTORE m_store = nullptr;
};

} // namespace QelPKI2Lib
