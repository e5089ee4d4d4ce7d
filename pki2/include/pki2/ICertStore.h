// The certificates one provider holds in one role (the user's certificates
// or the authority certificates). The base carries every algorithm that can
// be written over the enumeration of all certificates; the kinds of store
// supply the enumeration and the root import.
#pragma once

#include "pki2/CertificatesTools.h"
#include "pki2/Export.h"
#include "pki2/ICertificate.h"

#include <common/QelContainers.h>
#include <crypt2/X509Certificate.h>

#include <memory>

namespace QelPKI2Lib {

class IPrivateKey;
class IProvider;

class QELPKI2_EXPORT ICertStore {
public:
    using CertList = qelstd::QelVector<std::unique_ptr<ICertificate>>;
    using Text = qelstd::QelBasicString<char>;
    using TextList = qelstd::QelVector<Text>;

    ICertStore() = default;
    explicit ICertStore(IProvider* provider) : m_provider(provider) {}
    ICertStore(const ICertStore&) = default;
    ICertStore& operator=(const ICertStore&) = default;
    virtual ~ICertStore();

    // The store's certificates issued by one of the given certificates.
    virtual CertList EnumerateCerts(const TextList& issuers);
    virtual CertList EnumerateCerts(const qelstd::QelVector<QelCrypt2Lib::X509Certificate>& issuers);
    // Every certificate, each a new object of the caller's.
    virtual CertList EnumerateCerts() = 0;
    virtual CertList EnumerateValidCerts();
    virtual CertList EnumerateValidCerts(const TextList& issuers);
    // Same issuer name and serial number; empty when absent.
    virtual std::unique_ptr<ICertificate> FindCertificate(const QelCrypt2Lib::X509Certificate& certificate);
    virtual void ImportCertificate(const char* pem, const TextList& issuers, bool alsoIntoUserSystemStore);
    virtual void ImportCertificate(const char* pem, const TextList& issuers, IPrivateKey* key);
    // Base64 or PEM text of a PKCS#7 bundle.
    virtual void ImportCertificatePkcs7(const char* text);
    virtual void ImportPartnerCertificate(const char* pem);
    virtual void ImportRootCertificates(const TextList& texts);
    virtual void ImportRequest(const Text& requestPem);
    virtual void DeleteCertificate(const char* pem);
    virtual void DeleteRootCertificate(const char* pem);
    // The certificate the user chose among all; empty without a choice.
    virtual std::unique_ptr<ICertificate> SelectCertificateDialog();
    virtual void ImportRootCertificate(const RootCertificate& root) = 0;

    void DeleteExpiredCerts(int days);
    void DeleteExpiredRootCerts();
    // The containers of the expired certificates, each after the user agreed.
    void DeleteContsWithExpiredCerts();
    void PrintCertStore();

    static std::unique_ptr<ICertStore> GetUserSystemStore(bool readOnly);
    static std::unique_ptr<ICertStore> GetOtherSystemStore(bool readOnly);

    IProvider* GetProvider() const { return m_provider; }

protected:
    // Handles every certificate whose notAfter lies at least `days` days
    // before now (a negative count reaches into the future): its key's
    // container after the user agreed, else the root or the certificate.
    void DelExpCerts(int days, bool root, bool containers);
    void FilterValidCerts(CertList& certificates);

    IProvider* m_provider = nullptr;
};

} // namespace QelPKI2Lib
