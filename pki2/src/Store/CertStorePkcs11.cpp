#include "pki2/CertStorePkcs11.h"

#include "pki2/CertificatesTools.h"
#include "pki2/IPrivateKey.h"
#include "pki2/Log.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"

namespace QelPKI2Lib {

CertStorePkcs11::~CertStorePkcs11() = default;

ProviderPkcs11& CertStorePkcs11::Provider(const wchar_t* operation) const
{
    auto* provider = dynamic_cast<ProviderPkcs11*>(m_provider);
    if (provider == nullptr)
        QelPKI2Exception::ThrowAndLog(101, std::wstring(L"CertStorePkcs11::") + operation +
                                               L" provider is not set in this store object!");
    return *provider;
}

ICertStore::CertList CertStorePkcs11::EnumerateCerts()
{
    auto scope =
        Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::CertStorePkcs11::EnumerateCerts", Log::LevelDebug);
    return Provider(L"EnumerateCerts").GetAllCerts(m_rootStore ? 2 : 1);
}

void CertStorePkcs11::ImportRootCertificate(const RootCertificate& root)
{
    auto scope =
        Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::CertStorePkcs11::ImportRootCertificate", Log::LevelDebug);
    Provider(L"ImportRootCertificate").ImportRootCertificate(root);
}

void CertStorePkcs11::ImportCertificate(const char* pem, const TextList& issuers, bool)
{
    auto scope =
        Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::CertStorePkcs11::ImportCertificate", Log::LevelDebug);
    ProviderPkcs11& provider = Provider(L"ImportCertificate");
    const CertificatesTools::Bytes der = CertificatesTools::PemToDer(pem);
    std::shared_ptr<IPrivateKey> key = provider.GetKeyByCert(der);
    if (!key)
        QelPKI2Exception::ThrowAndLog(101, L"Can not found corresponding key!");
    std::unique_ptr<ICertStore> rootStore = provider.GetRootCertStore();
    if (!rootStore)
        QelPKI2Exception::ThrowAndLog(101, L"Can not open root store!");
    bool rootPresent = false;
    for (const std::unique_ptr<ICertificate>& root : rootStore->EnumerateCerts())
        if (ICertificate::CheckIssuer(der, root->Export())) {
            rootPresent = true;
            break;
        }
    if (!rootPresent) {
        try {
            const RootCertificate issuer = CertificatesTools::GetIssuerCertificate(Text(pem), issuers);
            if (!issuer.pem.empty())
                ImportRootCertificate(issuer);
        } catch (const qelstd::QelException& e) {
            Log::Warning() << e.ToString();
        } catch (...) {
            Log::Error() << "Unspecified error occured wihle importing root certificate!";
        }
    }
    key->ImportCertificate(der);
}

} // namespace QelPKI2Lib
