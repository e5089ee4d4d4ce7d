// The certificate dialog of CryptUI: on Linux the certificate opens in
// Debian's gcr-viewer (package gcr), started on its own; the caller does not
// wait for the window.
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

#include <string>
#include <vector>

namespace qelwin {

using HWND = void*;

struct CRYPTUI_VIEWCERTIFICATE_STRUCTW {
    DWORD dwSize;
    HWND hwndParent;
    DWORD dwFlags;
    const WCHAR* szTitle;
    PCCERT_CONTEXT pCertContext;
    const char** rgszPurposes;
    DWORD cPurposes;
    const void* pCryptProviderData;
    BOOL fpCryptProviderDataTrustedUsage;
    DWORD idxSigner;
    DWORD idxCert;
    BOOL fCounterSigner;
    DWORD idxCounterSigner;
    DWORD cStores;
    HCERTSTORE* rghStores;
    DWORD cPropSheetPages;
    const void* rgPropSheetPages;
    DWORD nStartPage;
};

// The installed handler's viewer when it has one; otherwise copies the
// certificate as DER into a new file of the user's runtime folder
// ($XDG_RUNTIME_DIR/qel-certviewer, owner only) and starts the viewer on it.
// FALSE with ERROR_INVALID_PARAMETER without a certificate, ERROR_FILE_NOT_FOUND
// without the viewer or a runtime folder, or the file system's error.
BOOL CryptUIDlgViewCertificateW(const CRYPTUI_VIEWCERTIFICATE_STRUCTW* view, BOOL* propertiesChanged);

// Whether the viewer is installed (an executable file at its absolute path).
bool IsCertificateViewerAvailable();
// The viewer's path: $QEL_CERTIFICATE_VIEWER when set (tests only), else
// /usr/bin/gcr-viewer.
std::string CertificateViewerPath();

// The certificate chooser and the certificate manager. A program with a GUI
// (or a test) installs a handler that shows the chooser; without one the
// chooser is not available. The manager has no peer here: never available.
using PFNCFILTERPROC = BOOL (*)(PCCERT_CONTEXT context, BOOL* initialSelection, void* data);

struct CRYPTUI_SELECTCERTIFICATE_STRUCTW {
    DWORD dwSize;
    HWND hwndParent;
    DWORD dwFlags;
    const WCHAR* szTitle;
    DWORD dwDontUseColumn;
    const WCHAR* szDisplayString;
    PFNCFILTERPROC pFilterCallback;
    const void* pDisplayCallback;
    void* pvCallbackData;
    DWORD cDisplayStores;
    HCERTSTORE* rghDisplayStores;
    DWORD cStores;
    HCERTSTORE* rghStores;
    DWORD cPropSheetPages;
    const void* rgPropSheetPages;
    HCERTSTORE hSelectedCertStore;
};

struct CRYPTUI_CERT_MGR_STRUCT {
    DWORD dwSize;
    HWND hwndParent;
    DWORD dwFlags;
    const WCHAR* pwszTitle;
    const char* pszInitUsageOID;
};

// What the chooser shows: the certificates that passed the filter, each
// with the friendly name the filter gave it (empty: none), and the one to
// select first (-1: none).
struct CertificateChooserRequest {
    HWND owner = nullptr;
    std::u16string title;
    std::u16string displayText;
    struct Row {
        CertContext certificate;
        std::u16string friendlyName;
    };
    std::vector<Row> rows;
    int preselected = -1;
};

class CertificateDialogHandler {
public:
    virtual ~CertificateDialogHandler() = default;
    // The index of the chosen row, or -1 when the user closed the chooser.
    virtual int ChooseCertificate(const CertificateChooserRequest& request) = 0;
    // Shows the certificate: kShown, kNotShown, or kNoViewer to leave it to
    // the system's viewer.
    virtual int ViewCertificate(HWND owner, const CertContext& certificate)
    {
        (void)owner;
        (void)certificate;
        return kNoViewer;
    }
    static constexpr int kNotShown = 0;
    static constexpr int kShown = 1;
    static constexpr int kNoViewer = -1;
};

// The handler for the whole process (null: none); returns the previous one.
CertificateDialogHandler* SetCertificateDialogHandler(CertificateDialogHandler* handler);
bool IsCertificateChooserAvailable();

// Every certificate of the display stores that the filter callback passes
// (all without one) is offered; the chosen one comes back as a new context
// (free it), null when none was chosen, when nothing passed or when no
// chooser is available (ERROR_NOT_SUPPORTED).
PCCERT_CONTEXT CryptUIDlgSelectCertificateW(const CRYPTUI_SELECTCERTIFICATE_STRUCTW* select);
// FALSE with ERROR_NOT_SUPPORTED.
BOOL CryptUIStartCertMgr(const CRYPTUI_CERT_MGR_STRUCT* manager);

// Always null: the windows of this program are not native ones.
HWND GetActiveWindow();

} // namespace qelwin
