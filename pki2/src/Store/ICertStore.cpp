#include "pki2/ICertStore.h"

#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/SystemStoreWindows.h"
#include "pki2/Utils.h"

#include <cms/SignedCms.h>

#include <ctime>
#include <iostream>

namespace QelPKI2Lib {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Whole days from the certificate's notAfter to now, rounded down.
int64_t DaysSinceNotAfter(const ICertificate& certificate)
{
    const int64_t seconds = static_cast<int64_t>(std::time(nullptr)) - certificate.GetParsedCertificate().GetNotAfter();
    int64_t days = seconds / kSecondsPerDay;
    if (seconds % kSecondsPerDay != 0 && seconds < 0)
        --days;
    return days;
}

} // namespace

ICertStore::~ICertStore() = default;

ICertStore::CertList ICertStore::EnumerateCerts(const TextList& issuers)
{
    QELPKI2_FUNC_SCOPE();
    CertList all = EnumerateCerts();
    Log::Debug() << "Starting filter certificates by inputed issuers. Cert count is " << all.size()
                 << " issures count is " << issuers.size() << ".";
    CertList found;
    for (std::unique_ptr<ICertificate>& certificate : all) {
        for (const Text& issuer : issuers) {
            if (certificate->CheckIssuer(issuer.c_str())) {
                found.push_back(std::move(certificate));
                break;
            }
        }
    }
    Log::Info() << "By issuers found " << found.size() << " certificates.";
    return found;
}

ICertStore::CertList ICertStore::EnumerateCerts(const qelstd::QelVector<QelCrypt2Lib::X509Certificate>& issuers)
{
    QELPKI2_FUNC_SCOPE();
    TextList texts;
    for (const QelCrypt2Lib::X509Certificate& issuer : issuers)
        texts.push_back(issuer.ExportPEM());
    return EnumerateCerts(texts);
}

ICertStore::CertList ICertStore::EnumerateValidCerts()
{
    QELPKI2_FUNC_SCOPE();
    CertList all = EnumerateCerts();
    FilterValidCerts(all);
    return all;
}

ICertStore::CertList ICertStore::EnumerateValidCerts(const TextList& issuers)
{
    QELPKI2_FUNC_SCOPE();
    CertList all = EnumerateCerts(issuers);
    FilterValidCerts(all);
    return all;
}

void ICertStore::FilterValidCerts(CertList& certificates)
{
    QELPKI2_FUNC_SCOPE();
    const size_t total = certificates.size();
    size_t valid = 0;
    for (size_t i = 0; i < certificates.size(); ++i) {
        if (!certificates[i]->IsExpired()) {
            if (i != valid)
                std::swap(certificates[valid], certificates[i]);
            ++valid;
        }
    }
    Log::Info() << "From " << total << " certs are " << valid << " valid.";
    certificates.resize(valid);
    Log::Debug() << "Successfuly removed invalid certificates.";
}

std::unique_ptr<ICertificate> ICertStore::FindCertificate(const QelCrypt2Lib::X509Certificate& certificate)
{
    QELPKI2_FUNC_SCOPE();
    CertList all = EnumerateCerts();
    std::unique_ptr<ICertificate> match;
    for (std::unique_ptr<ICertificate>& candidate : all) {
        if (candidate->GetParsedCertificate().Compare(2, certificate)) {
            match = std::move(candidate);
            break;
        }
    }
    Log::Debug() << "Certificate (" << certificate.GetSerialNumberStringDec()
                 << (match ? ") was found." : ") can not be found!");
    return match;
}

void ICertStore::ImportCertificate(const char* pem, const TextList& issuers, bool alsoIntoUserSystemStore)
{
    QELPKI2_FUNC_SCOPE();
    const CertificatesTools::Bytes der = CertificatesTools::PemToDer(pem);
    std::shared_ptr<IPrivateKey> key = m_provider ? m_provider->GetKeyByCert(der) : nullptr;
    const RootCertificate issuer = CertificatesTools::GetIssuerCertificate(Text(pem), issuers);
    auto store = [&] {
        if (key)
            key->ImportCertificate(der);
        else
            ImportPartnerCertificate(pem);
    };
    try {
        store();
    } catch (const QelPKI2Exception& e) {
        // The card refuses a certificate whose root it lacks.
        if (e.GetErrorNumber() != 221)
            throw;
        ImportRootCertificate(issuer);
        store();
    }
    if (alsoIntoUserSystemStore) {
        std::unique_ptr<ICertStore> userStore = GetUserSystemStore(false);
        if (userStore && key)
            userStore->ImportCertificate(pem, issuers, key.get());
    }
}

void ICertStore::ImportCertificate(const char* pem, const TextList&, IPrivateKey* key)
{
    key->ImportCertificate(CertificatesTools::PemToDer(pem));
}

void ICertStore::ImportCertificatePkcs7(const char* text)
{
    QELPKI2_FUNC_SCOPE();
    const CertificatesTools::Bytes der = CertificatesTools::Base64ToDer(text);
    QelCrypt2Lib::SignedCms bundle;
    bundle.Decode(der);
    for (const QelCrypt2Lib::X509Certificate& certificate : bundle.GetCertificates())
        ImportCertificate(certificate.ExportPEM().c_str(), TextList(), false);
}

void ICertStore::ImportPartnerCertificate(const char* pem)
{
    QELPKI2_FUNC_SCOPE();
    if (m_provider)
        m_provider->ImportPartnerCertificate(pem);
}

void ICertStore::ImportRootCertificates(const TextList& texts)
{
    QELPKI2_FUNC_SCOPE();
    for (const RootCertificate& root : CertificatesTools::ConvertRootCertificates(texts))
        ImportRootCertificate(root);
}

void ICertStore::ImportRequest(const Text& requestPem)
{
    QELPKI2_FUNC_SCOPE();
    const CertificatesTools::Bytes hash = CertificatesTools::GetPublicKeyHashFromRequest(requestPem);
    std::shared_ptr<IPrivateKey> key = m_provider ? m_provider->GetKeyByPubKeyHash(hash) : nullptr;
    if (!key)
        QelPKI2Exception::Throw(101, L"No corresponding key was found to the request.");
    key->ImportRequest(requestPem);
}

void ICertStore::DeleteCertificate(const char* pem)
{
    QELPKI2_FUNC_SCOPE();
    const QelCrypt2Lib::X509Certificate parsed(pem);
    if (std::unique_ptr<ICertificate> found = FindCertificate(parsed))
        found->DeleteCertificate();
}

void ICertStore::DeleteRootCertificate(const char* pem)
{
    QELPKI2_FUNC_SCOPE();
    if (m_provider)
        m_provider->DeleteRootCertificate(pem);
}

std::unique_ptr<ICertificate> ICertStore::SelectCertificateDialog()
{
    QELPKI2_FUNC_SCOPE();
    CertList all = EnumerateCerts();
    const int chosen = QelPKI2_GUI::GetInstance().SelectCertSysDialog(all);
    if (chosen < 0)
        return nullptr;
    return std::move(all.at(static_cast<size_t>(chosen)));
}

void ICertStore::DeleteExpiredCerts(int days)
{
    DelExpCerts(days, false, false);
}

void ICertStore::DeleteExpiredRootCerts()
{
    DelExpCerts(0, true, false);
}

void ICertStore::DeleteContsWithExpiredCerts()
{
    DelExpCerts(0, true, true);
}

void ICertStore::DelExpCerts(int days, bool root, bool containers)
{
    QELPKI2_FUNC_SCOPE();
    CertList all = EnumerateCerts();
    for (std::unique_ptr<ICertificate>& certificate : all) {
        if (DaysSinceNotAfter(*certificate) < days)
            continue;
        if (containers) {
            std::unique_ptr<IPrivateKey> key = certificate->GetPrivateKey();
            if (!key) {
                const qelstd::QelBasicString<char> id = certificate->GetIdString();
                QelPKI2Exception::ThrowAndLog(
                    101, L"ICertStore::DeleteContsWithExpiredCerts failed to GetPrivateKey for cert with IdString: [" +
                             Utils::MultiByte2QelStringW(id, "UTF-8") + L"]");
            }
            if (QelPKI2_GUI::GetInstance().DeleteContainerMsgBox(key->GetName()))
                key->DeleteKey();
        } else if (root) {
            DeleteRootCertificate(certificate->ExportPEM().c_str());
        } else {
            certificate->DeleteCertificate();
        }
    }
}

void ICertStore::PrintCertStore()
{
    CertList all = EnumerateCerts();
    for (const std::unique_ptr<ICertificate>& certificate : all)
        std::wcout << L"cert: " << certificate->GetParsedCertificate().GetSubjectName().GetCommonName() << L"\n";
    std::cout << "------------------------------\n"
              << "celkem " << all.size() << " certifikatu\n";
}

std::unique_ptr<ICertStore> ICertStore::GetUserSystemStore(bool readOnly)
{
    return std::make_unique<SystemStoreWindows>(L"MY", readOnly);
}

std::unique_ptr<ICertStore> ICertStore::GetOtherSystemStore(bool readOnly)
{
    return std::make_unique<SystemStoreWindows>(L"AddressBook", readOnly);
}

} // namespace QelPKI2Lib
