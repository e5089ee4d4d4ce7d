#include "pki2/CertStoreWindows.h"

#include "pki2/CertificateWindows.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"

#include <platform/CryptoApiCertContext.h>
#include <platform/LastError.h>

namespace QelPKI2Lib {

using namespace qelwin;

CertStoreWindows::CertStoreWindows(HCERTSTORE store, IProvider* provider)
    : ICertStore(provider), m_store(store != nullptr ? CertDuplicateStore(store) : nullptr)
{
}

CertStoreWindows::~CertStoreWindows()
{
    if (m_store != nullptr)
        CertCloseStore(m_store, 0);
}

ICertStore::CertList CertStoreWindows::EnumerateCerts()
{
    QELPKI2_FUNC_SCOPE();
    CertList all;
    PCCERT_CONTEXT context = nullptr;
    while (m_store != nullptr && (context = CertEnumCertificatesInStore(m_store, context)) != nullptr)
        all.push_back(std::make_unique<CertificateWindows>(context, m_provider));
    Log::Info() << "Enumerated " << all.size() << " certificates.";
    return all;
}

void CertStoreWindows::ImportCertificatePkcs7(const char* text)
{
    QELPKI2_FUNC_SCOPE();
    const CertificatesTools::Bytes der = CertificatesTools::Base64ToDer(text);
    HCERTSTORE bundle = CryptGetMessageCertificates(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, 0, der.data(),
                                                    static_cast<DWORD>(der.size()));
    if (bundle == nullptr)
        QelPKI2Exception::ThrowAndLog(217, L"CryptGetMessageCertificates failed!", static_cast<int>(GetLastError()));
    CertStoreWindows certificates(bundle, nullptr);
    CertCloseStore(bundle, 0);
    for (const std::unique_ptr<ICertificate>& certificate : certificates.EnumerateCerts()) {
        try {
            ImportCertificate(certificate->ExportPEM().c_str(), TextList(), false);
        } catch (const QelPKI2Exception& e) {
            Log::Debug() << e.ToString();
        }
    }
}

std::unique_ptr<ICertificate> CertStoreWindows::SelectCertificateDialog()
{
    QELPKI2_FUNC_SCOPE();
    PCCERT_CONTEXT chosen = QelPKI2_GUI::GetInstance().SelectCertSysDialog(nullptr, m_store);
    if (chosen == nullptr)
        return nullptr;
    auto certificate = std::make_unique<CertificateWindows>(chosen, m_provider);
    CertFreeCertificateContext(chosen);
    return certificate;
}

void CertStoreWindows::ImportRootCertificate(const RootCertificate& root)
{
    QELPKI2_FUNC_SCOPE();
    if (m_provider)
        m_provider->ImportRootCertificate(root);
}

} // namespace QelPKI2Lib
