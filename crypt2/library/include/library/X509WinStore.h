// One Windows system certificate store (for example the current user's
// "MY") as a certificate store of the library; private keys come through
// the key-provider record Windows keeps with each certificate.
#pragma once

#include <crypt2/X509Store.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qelwin {
class CertContext;
class CertStore;
} // namespace qelwin

namespace QelCrypt2Lib {

class X509WinStore : public X509Store {
public:
    X509WinStore();
    ~X509WinStore() override;

    // Closes an open store first; the system store of that name with the
    // CertOpenStore flags (location, open-existing, read-only).
    bool Open(const std::wstring& name, uint32_t flags);
    void CloseNative();

    bool FindBySubject(const X509Name& name, X509Certificate& out) override;
    bool FindCertificate(X509Certificate& cert, bool loadKey) override;
    bool FindIssuer(const X509Certificate& cert, X509Certificate& out) override;
    qelstd::QelVector<X509Certificate> GetCertificates() override;
    void CloseStore() override;

    // The certificate's private key through its key-provider record; false
    // (and no key) for a certificate without one.
    bool LoadPrivateKey(const qelwin::CertContext& cert, EVP_PKEY*& key);

private:
    std::unique_ptr<qelwin::CertStore> m_store;
};

} // namespace QelCrypt2Lib
