#include "platform/CryptUI.h"

#include "platform/CryptoApiStore.h"
#include "platform/DetachedProcess.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WriteAll.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelwin {

namespace {

// A new owner-only folder below the runtime folder, or an existing one that
// is ours and closed to others.
bool ViewerFolder(std::string* folder)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') {
        SetLastError(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        return false;
    }
    *folder = std::string(runtime) + "/qel-certviewer";
    if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    if (lstat(folder->c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        SetLastError(static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        return false;
    }
    return true;
}

std::atomic<CertificateDialogHandler*> g_certificateDialogs{nullptr};

// The friendly name of a context, empty without one.
std::u16string FriendlyName(PCCERT_CONTEXT context)
{
    DWORD length = 0;
    if (!CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &length) || length < 2)
        return std::u16string();
    std::u16string name(length / 2, u'\0');
    if (!CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, name.data(), &length))
        return std::u16string();
    name.resize(length / 2);
    while (!name.empty() && name.back() == u'\0')
        name.pop_back();
    return name;
}

} // namespace

CertificateDialogHandler* SetCertificateDialogHandler(CertificateDialogHandler* handler)
{
    return g_certificateDialogs.exchange(handler);
}

bool IsCertificateChooserAvailable() { return g_certificateDialogs.load() != nullptr; }

PCCERT_CONTEXT CryptUIDlgSelectCertificateW(const CRYPTUI_SELECTCERTIFICATE_STRUCTW* select)
{
    CertificateDialogHandler* handler = g_certificateDialogs.load();
    if (handler == nullptr) {
        SetLastError(static_cast<uint32_t>(ERROR_NOT_SUPPORTED));
        return nullptr;
    }
    if (!select || select->dwSize < sizeof(CRYPTUI_SELECTCERTIFICATE_STRUCTW) ||
        (select->cDisplayStores != 0 && select->rghDisplayStores == nullptr)) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        return nullptr;
    }
    CertificateChooserRequest request;
    request.owner = select->hwndParent;
    if (select->szTitle)
        request.title = reinterpret_cast<const char16_t*>(select->szTitle);
    if (select->szDisplayString)
        request.displayText = reinterpret_cast<const char16_t*>(select->szDisplayString);
    std::vector<PCCERT_CONTEXT> offered;
    for (DWORD s = 0; s < select->cDisplayStores; ++s) {
        for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(select->rghDisplayStores[s], nullptr);
             context != nullptr; context = CertEnumCertificatesInStore(select->rghDisplayStores[s], context)) {
            BOOL initial = 0;
            if (select->pFilterCallback && !select->pFilterCallback(context, &initial, select->pvCallbackData))
                continue;
            const CertContext* certificate = PlatformCertificate(context);
            if (certificate == nullptr)
                continue;
            if (initial && request.preselected < 0)
                request.preselected = static_cast<int>(request.rows.size());
            request.rows.push_back({*certificate, FriendlyName(context)});
            offered.push_back(CertDuplicateCertificateContext(context));
        }
    }
    PCCERT_CONTEXT chosen = nullptr;
    if (!offered.empty()) {
        const int index = handler->ChooseCertificate(request);
        if (index >= 0 && static_cast<size_t>(index) < offered.size())
            chosen = CertDuplicateCertificateContext(offered[static_cast<size_t>(index)]);
    }
    for (PCCERT_CONTEXT context : offered)
        CertFreeCertificateContext(context);
    if (chosen == nullptr)
        SetLastError(static_cast<uint32_t>(ERROR_CANCELLED));
    return chosen;
}

BOOL CryptUIStartCertMgr(const CRYPTUI_CERT_MGR_STRUCT*)
{
    SetLastError(static_cast<uint32_t>(ERROR_NOT_SUPPORTED));
    return 0;
}

std::string CertificateViewerPath()
{
    const char* configured = std::getenv("QEL_CERTIFICATE_VIEWER");
    return configured && configured[0] ? configured : "/usr/bin/gcr-viewer";
}

bool IsCertificateViewerAvailable()
{
    const std::string path = CertificateViewerPath();
    struct stat st {};
    return path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

HWND GetActiveWindow() { return nullptr; }

BOOL CryptUIDlgViewCertificateW(const CRYPTUI_VIEWCERTIFICATE_STRUCTW* view, BOOL* propertiesChanged)
{
    if (propertiesChanged)
        *propertiesChanged = 0;
    if (!view || view->dwSize < sizeof(CRYPTUI_VIEWCERTIFICATE_STRUCTW) || !view->pCertContext ||
        !view->pCertContext->pbCertEncoded || view->pCertContext->cbCertEncoded == 0) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        return 0;
    }
    if (CertificateDialogHandler* handler = g_certificateDialogs.load()) {
        if (const CertContext* certificate = PlatformCertificate(view->pCertContext)) {
            const int shown = handler->ViewCertificate(view->hwndParent, *certificate);
            if (shown != CertificateDialogHandler::kNoViewer) {
                if (shown != CertificateDialogHandler::kShown)
                    SetLastError(static_cast<uint32_t>(ERROR_CANCELLED));
                return shown == CertificateDialogHandler::kShown ? 1 : 0;
            }
        }
    }
    if (!IsCertificateViewerAvailable()) {
        SetLastError(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        return 0;
    }
    std::string folder;
    if (!ViewerFolder(&folder))
        return 0;
    // The viewer reads the file after this call returns; the runtime folder
    // goes with the user's session.
    std::string path = folder + "/certificate-XXXXXX.der";
    const int fd = mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    const bool written = WriteAll(fd, view->pCertContext->pbCertEncoded, view->pCertContext->cbCertEncoded);
    const int writeErrno = errno;
    if (close(fd) != 0 || !written) {
        SetLastErrorFromErrno(written ? errno : writeErrno);
        unlink(path.c_str());
        return 0;
    }
    if (!StartDetachedProcess({CertificateViewerPath(), path})) {
        unlink(path.c_str());
        SetLastError(static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        return 0;
    }
    return 1;
}

} // namespace qelwin
