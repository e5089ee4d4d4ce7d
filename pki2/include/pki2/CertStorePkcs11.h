// The user or the root certificates of a PKCS#11 provider's current card.
#pragma once

#include "pki2/Export.h"
#include "pki2/ICertStore.h"

namespace QelPKI2Lib {

class ProviderPkcs11;

class QELPKI2_EXPORT CertStorePkcs11 : public ICertStore {
public:
    CertStorePkcs11(IProvider* provider, bool rootStore) : ICertStore(provider), m_rootStore(rootStore) {}
    ~CertStorePkcs11() override;

    using ICertStore::EnumerateCerts;
    using ICertStore::ImportCertificate;
    CertList EnumerateCerts() override;
    // Into the key's place, after the missing root certificate (from the
    // issuers) when the card has none that issued it.
    void ImportCertificate(const char* pem, const TextList& issuers, bool alsoIntoUserSystemStore) override;
    void ImportRootCertificate(const RootCertificate& root) override;

private:
    ProviderPkcs11& Provider(const wchar_t* operation) const;

    bool m_rootStore;
};

} // namespace QelPKI2Lib
