// A named system store of the current user ("MY", "REQUEST", "AddressBook",
// "Root", "CA") and the installation of issued certificates: a new
// certificate takes the key-provider property of an earlier certificate of
// the same public key in "MY" or "REQUEST"; partner certificates go to
// "AddressBook", authority certificates to "Root" (self-signed) or "CA".
#pragma once

#include "pki2/CSPApi.h"
#include "pki2/CertStoreWindows.h"

#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT SystemStoreWindows : public CertStoreWindows {
public:
    using WString = qelstd::QelBasicString<wchar_t>;

    // Opens an existing store; 217 when it cannot be opened.
    SystemStoreWindows(const WString& name, bool readOnly);
    SystemStoreWindows(qelwin::HCERTSTORE store, IProvider* provider);
    ~SystemStoreWindows() override;

    using CertStoreWindows::ImportCertificate;
    // Installs an issued certificate with the key of its public key found in
    // "MY" or "REQUEST"; 217 when neither knows the key.
    void ImportCertificate(const char* pem, const TextList& issuers, bool alsoIntoUserSystemStore) override;
    void ImportCertificate(const char* pem, const TextList& issuers, IPrivateKey* key) override;
    void ImportPartnerCertificate(const char* pem) override;
    void ImportRootCertificate(const RootCertificate& root) override;

    void AddCert(qelwin::PCCERT_CONTEXT context);
    void AddCert(const qelstd::QelArray<unsigned char>& der);
    // The first certificate of that public-key hash; a null context when none.
    CSPApi::CertHandle FindCertContextByPublicKey(const qelstd::QelArray<unsigned char>& hash);
    // Only into "Root" or "CA"; an equal certificate there stays the only copy.
    void ImportRootCert(qelwin::PCCERT_CONTEXT context);
    // Copies the source's key-provider property; none leaves the target as it is.
    void InsertKeyInfoToCertContext(CSPApi::CertHandle& target, qelwin::PCCERT_CONTEXT source);

    const WString& GetName() const { return m_name; }
    bool IsReadOnly() const { return m_readOnly; }

private:
    void AddWithIssuers(qelwin::PCCERT_CONTEXT context, const TextList& issuers);

    WString m_name;
    bool m_readOnly = true;
};

} // namespace QelPKI2Lib
