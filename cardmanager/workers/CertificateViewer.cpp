/*
 * Shows a certificate in the system dialog or adds it to one of the current user's stores. Both
 * operations begin with CreateContext, which turns the DER bytes into a certificate context, and
 * report failure by status code. Whoever gets a context from it must free it, so each later return
 * path does that first.
 */
#include "workers/CertificateViewer.h"

#include "platform/CertStore.h"
#include "platform/CryptUI.h"
#include "platform/CryptoApiStore.h"
#include "platform/LastError.h"

#include <cstring>

namespace {

using namespace qelwin;

PCCERT_CONTEXT CreateContext(const char* der, int length)
{
    // The length is checked while still signed; as a DWORD a negative one would turn into a huge
    // size.
    if (!der || length <= 0)
        return nullptr;
    return CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<const BYTE*>(der),
                                        static_cast<DWORD>(length));
}

} // namespace

int ShowCertificateDetail(const char* der, int length)
{
    PCCERT_CONTEXT context = CreateContext(der, length);
    if (!context)
        return 1;
    CRYPTUI_VIEWCERTIFICATE_STRUCTW view;
    // Zero marks the optional fields as unused, leaving just the size, parent window and
    // certificate to be set.
    std::memset(&view, 0, sizeof(view));
    view.dwSize = sizeof(view);
    view.hwndParent = GetActiveWindow();
    view.pCertContext = context;
    // The dialog runs in a program of its own; its start is the call.
    const BOOL shown = CryptUIDlgViewCertificateW(&view, nullptr);
    CertFreeCertificateContext(context);
    return shown ? 0 : 1;
}

int AddCertificateToTrusted(const char* der, int length)
{
    PCCERT_CONTEXT context = CreateContext(der, length);
    if (!context)
        return 2;
    // Equal issuer and subject names count as self-signed. Issuer and subject both "CN=A" choose
    // "Root"; issuer "CN=A" with subject "CN=B" chooses "CA".
    const bool selfSigned = CertCompareCertificateName(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                       &context->pCertInfo->Issuer, &context->pCertInfo->Subject);
    const char16_t* name = selfSigned ? u"Root" : u"CA";
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, name);
    // Windows always has a user's "Root" and "CA"; here a fresh user may
    // lack the folder, which the store then makes.
    if (!store)
        store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
    if (!store) {
        CertFreeCertificateContext(context);
        return 2;
    }
    // USE_EXISTING makes a certificate that is already stored a success, so adding it twice gives
    // 0 both times.
    const BOOL added = CertAddCertificateContextToStore(store, context, CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    CertFreeCertificateContext(context);
    return added ? 0 : 2;
}

int IsCertificateDetailSupported(bool* supported)
{
    // A null pointer is accepted and simply receives no answer.
    if (supported)
        *supported = IsCertificateViewerAvailable();
    return 0;
}
