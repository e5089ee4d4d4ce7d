#include "platform/CardManagerLauncher.h"

#include "platform/DetachedProcess.h"
#include "platform/InstalledProducts.h"
#include "platform/WinError.h"

#include <vector>

namespace qelwin {

namespace {
const char kTarnelMgrUpgradeCode[] = "{A235EACF-628C-4142-A237-50BB705F8307}";
const char kTarnelMgrProgram[] = "TarnelMgr";
} // namespace

std::string GetTarnelMgrInstallLocation()
{
    std::string product;
    if (MsiEnumRelatedProducts(kTarnelMgrUpgradeCode, 0, 0, product) != ERROR_SUCCESS)
        return std::string();
    std::string location;
    if (MsiGetProductInfo(product, "InstallLocation", location) != ERROR_SUCCESS)
        return std::string();
    // The installer's buffer holds 260 characters with its terminator.
    if (location.size() >= 260)
        return std::string();
    return location;
}

bool StartCertDelWizard(const std::string& readerName)
{
    std::string folder = GetTarnelMgrInstallLocation();
    if (folder.empty() || folder[0] != '/')
        return false;
    if (folder.back() != '/')
        folder += '/';
    std::vector<std::string> argv{folder + kTarnelMgrProgram};
    if (!readerName.empty()) {
        argv.push_back("--CertDelWizard");
        argv.push_back(readerName);
    }
    return StartDetachedProcess(argv);
}

} // namespace qelwin
