// Removal of the certificates stored in the key containers of the maker's
// provider, and the system certificate manager.
#include "SignerErrors.h"
#include "platform/CryptUI.h"
#include "signer/TCertTrustedStoreDlg.h"
#include "signer/TLog.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/certificates/TSelectCertDlg.h"

namespace {

constexpr char kMakersProvider[] = "Qel Kelvra CSP v1.0";

bool ContainerMatches(const std::string& pattern, const std::string& container) {
    return pattern == "*" || TUtil::StartsWith(container, pattern);
}

// Clears the certificate of every matching container of the layer's list;
// the records left, and how many were cleared.
uint32_t ClearMatching(TCryptoapi& layer, const std::string& pattern, std::vector<TCertInfo>& left) {
    uint32_t cleared = 0;
    for (const TCertInfo& record : layer.GetProviderCertificates()) {
        if (ContainerMatches(pattern, record.key.containerName) &&
            layer.ClearContainerCertificate(record.key.containerName, record.key.keySpec)) {
            ++cleared;
            continue;
        }
        left.push_back(record);
    }
    return cleared;
}

} // namespace

bool TSigner::DeleteCerts(const std::string& provider, const std::string& container, uint32_t& count) {
    Trace("DeleteCerts", __LINE__);
    TLog::Write(kTrace, "csp      : %s", provider.c_str());
    TLog::Write(kTrace, "container: %s", container.c_str());
    count = 0;
    uint32_t code = 0;
    if (provider.empty() || container.empty()) {
        code = kErrorEmpty;
    } else if (provider != kMakersProvider) {
        code = kErrorNotSupported;
    } else if (cryptoApi_.GetCurrentProvider().GetName() == provider) {
        std::vector<TCertInfo> left;
        count = ClearMatching(cryptoApi_, container, left);
        if (count != 0)
            cryptoApi_.SetProviderCertificates(left);
    } else {
        TCSPManager separate;
        const int selected = separate.SelectProvider(provider, std::string(), true);
        if (static_cast<uint32_t>(selected) == kErrorCsp) {
            code = ProviderFailureCode(provider);
        } else {
            std::vector<TCertInfo> left;
            count = ClearMatching(separate, container, left);
        }
    }
    TLog::Write(kTrace, "DeleteCerts(): certs %d deleted", static_cast<int>(count));
    SetLastError(code, provider);
    return code == 0;
}

bool TSigner::AppTrustedCertManager() {
    Trace("AppTrustedCertManager()   ", __LINE__);
    TCertTrustedStoreDlg dialog(cryptoApi_);
    // OK is the dialog's only way out: anything else means it did not appear.
    return Outcome(dialog.DoModal(qelwin::GetActiveWindow()) == 1 ? 0 : kErrorNoDialog);
}

bool TSigner::ShowCertManager() {
    Trace("ShowCertManager", __LINE__);
    return Outcome(TSelectCertDlg::StartCertManager(qelwin::GetActiveWindow()) ? 0 : kErrorShow);
}
