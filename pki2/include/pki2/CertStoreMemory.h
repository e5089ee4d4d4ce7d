// A store held in memory: a snapshot of certificates, for providers
// without a certificate store of their own.
#pragma once

#include "pki2/CertificateMemory.h"
#include "pki2/ICertStore.h"

namespace QelPKI2Lib {

class QELPKI2_EXPORT CertStoreMemory : public ICertStore {
public:
    explicit CertStoreMemory(IProvider* provider) : ICertStore(provider) {}
    ~CertStoreMemory() override;

    // Copies in the held order, each with its own clone of the key.
    CertList EnumerateCerts() override;
    using ICertStore::EnumerateCerts;
    using ICertStore::ImportCertificate;
    // Appended without a key; the issuers and the flag are not used.
    void ImportCertificate(const char* pem, const TextList& issuers, bool alsoIntoUserSystemStore) override;
    void ImportRootCertificate(const RootCertificate& root) override;

    void Add(CertificateMemory certificate) { m_certificates.push_back(std::move(certificate)); }

private:
    qelstd::QelVector<CertificateMemory> m_certificates;
};

} // namespace QelPKI2Lib
