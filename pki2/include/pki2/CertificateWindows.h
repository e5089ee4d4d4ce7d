// One certificate context of a Windows certificate store. Its private key is
// found through the context's key-provider property or through its public
// key with the provider.
#pragma once

#include "pki2/CSPApi.h"
#include "pki2/ICertificate.h"
#include "pki2/OwningProvider.h"

#include <memory>

namespace QelPKI2Lib {

class QELPKI2_EXPORT CertificateWindows : public ICertificate {
public:
    CertificateWindows(const qelstd::QelArray<unsigned char>& der, IProvider* provider);
    // Keeps a duplicate of the context; the caller releases its own.
    CertificateWindows(qelwin::PCCERT_CONTEXT context, IProvider* provider);
    ~CertificateWindows() override;

    // The key-provider property translated; no key when there is none.
    KeyInfo GetPrivateKeyInfo() override;
    std::unique_ptr<IPrivateKey> GetPrivateKey() override;
    qelstd::QelBasicString<wchar_t> GetProviderName() override;
    void DeleteCertificate() override;
    void ShowCertificateDetailsDialog() override;
    // Replaces the held context; bytes that are no certificate change nothing.
    virtual void Import(const qelstd::QelArray<unsigned char>& der);
    virtual void ImportPEM(const char* pem);

    qelwin::PCCERT_CONTEXT GetContext() const { return m_context.get(); }

private:
    // The provider of one call, kept for as long as the call holds it: the
    // one the certificate was given (held against its release, 102 once it
    // is gone), else the one the key-provider property names (shared with
    // the provider manager).
    struct CallProvider {
        OwningProvider::Held held;
        std::shared_ptr<IProvider> shared;
        IProvider* get() const { return held ? held.get() : shared.get(); }
    };
    // Empty when neither provider exists.
    CallProvider ProviderOf(const KeyInfo& info) const;

    CSPApi::CertHandle m_context;
    OwningProvider m_owner;
};

} // namespace QelPKI2Lib
