// The application object's system certificate dialogs: choosing from a list
// goes through a temporary memory store, as the system dialog only knows
// stores; the answer is mapped back to the caller's list by its bytes.

#include "GUI/AppScope.h"
#include "pki2/CSPApi.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Utils.h"

#include <platform/CertStore.h>
#include <platform/CryptoApiStore.h>
#include <platform/LastError.h>

namespace QelPKI2Lib {

namespace {

struct StoreClose {
    void operator()(qelwin::HCERTSTORE store) const { qelwin::CertCloseStore(store, 0); }
};
using StoreHandle = std::unique_ptr<qelwin::CertStoreHandle, StoreClose>;

// A certificate that is already in the store replaces its copy, so a list
// that names one certificate twice shows it once.
void AddToStore(qelwin::HCERTSTORE store, const qelstd::QelArray<unsigned char>& der)
{
    CSPApi::CertHandle context = CSPApi::CreateCertContext(der);
    if (!qelwin::CertAddCertificateContextToStore(store, context.get(), qelwin::CERT_STORE_ADD_REPLACE_EXISTING,
                                                  nullptr))
        QelPKI2Exception::Throw(217, L"CertAddCertificateContextToStore failed!",
                                static_cast<int>(qelwin::GetLastError()));
}

// The list goes into a temporary memory store for the dialog; the answer is
// the index of the chosen certificate's bytes in the list.
int ChooseFromList(CertSysDialogs& dialogs, const qelstd::QelVector<qelstd::QelArray<unsigned char>>& certificates)
{
    StoreHandle store(qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!store)
        QelPKI2Exception::ThrowAndLog(217, L"CertOpenStore failed!", static_cast<int>(qelwin::GetLastError()));
    for (const auto& der : certificates)
        AddToStore(store.get(), der);
    const CSPApi::CertHandle chosen(dialogs.SelectCertificateFromStore(store.get(), nullptr));
    if (!chosen)
        return -1;
    return Utils::GetIndexOf(certificates, qelstd::QelArray<unsigned char>(chosen->pbCertEncoded, chosen->cbCertEncoded));
}

} // namespace

CertSysDialogs::~CertSysDialogs() = default;

CertSysDialogs& QelPKI2_GUI::CertDialogs()
{
    if (!m_certDialogs)
        m_certDialogs = MakeToolkitCertSysDialogs();
    return *m_certDialogs;
}

std::unique_ptr<CertSysDialogs> QelPKI2_GUI::ReplaceCertSysDialogs(std::unique_ptr<CertSysDialogs> dialogs)
{
    std::swap(dialogs, m_certDialogs);
    return dialogs;
}

int QelPKI2_GUI::SelectCertSysDialog(const qelstd::QelVector<Bytes>& certificates)
{
    QELPKI2_GUI_SCOPE("SelectCertSysDialog");
    return ChooseFromList(CertDialogs(), certificates);
}

int QelPKI2_GUI::SelectCertSysDialog(qelstd::QelVector<std::unique_ptr<ICertificate>>& certificates)
{
    QELPKI2_GUI_SCOPE("SelectCertSysDialog");
    qelstd::QelVector<Bytes> encoded;
    for (const auto& certificate : certificates)
        encoded.push_back(certificate->Export());
    return ChooseFromList(CertDialogs(), encoded);
}

qelwin::PCCERT_CONTEXT QelPKI2_GUI::SelectCertSysDialog(CertSysDialogs::Window parent, qelwin::HCERTSTORE store)
{
    QELPKI2_GUI_SCOPE("SelectCertSysDialog");
    return CertDialogs().SelectCertificateFromStore(store, parent);
}

bool QelPKI2_GUI::ShowCertSysDialog(const Bytes& der)
{
    QELPKI2_GUI_SCOPE("ShowCertSysDialog");
    const CSPApi::CertHandle context = CSPApi::CreateCertContext(der);
    if (!context)
        QelPKI2Exception::Throw(101, L"ShowCertSysDialog pCertContext is NULL!");
    return CertDialogs().ViewCertificate(context.get(), nullptr);
}

bool QelPKI2_GUI::ShowCertSysDialog(qelwin::PCCERT_CONTEXT context)
{
    QELPKI2_GUI_SCOPE("ShowCertSysDialog");
    if (context == nullptr)
        QelPKI2Exception::Throw(101, L"ShowCertSysDialog pCertContext is NULL!");
    return CertDialogs().ViewCertificate(context, nullptr);
}

} // namespace QelPKI2Lib
