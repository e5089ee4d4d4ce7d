// The certificate dialog of CryptUI: on Linux the certificate opens in
// Debian's gcr-viewer (package gcr), started on its own; the caller does not
// wait for the window.
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

#include <string>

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

// Copies the certificate as DER into a new file of the user's runtime folder
// ($XDG_RUNTIME_DIR/qel-certviewer, owner only) and starts the viewer on it.
// FALSE with ERROR_INVALID_PARAMETER without a certificate, ERROR_FILE_NOT_FOUND
// without the viewer or a runtime folder, or the file system's error.
BOOL CryptUIDlgViewCertificateW(const CRYPTUI_VIEWCERTIFICATE_STRUCTW* view, BOOL* propertiesChanged);

// Whether the viewer is installed (an executable file at its absolute path).
bool IsCertificateViewerAvailable();
// The viewer's path: $QEL_CERTIFICATE_VIEWER when set (tests only), else
// /usr/bin/gcr-viewer.
std::string CertificateViewerPath();

// Always null: the windows of this program are not native ones.
HWND GetActiveWindow();

} // namespace qelwin
