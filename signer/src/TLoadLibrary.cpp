#include "signer/TLoadLibrary.h"

#include <cstdint>

#include "platform/DynamicLibraryLoader.h"
#include "platform/InstalledProducts.h"
#include "signer/CReg.h"
#include "signer/TUtil.h"

bool TLoadLibrary::LoadW(const std::u16string& fileName) { return Load(TUtil::WideToMultiByte(fileName, 65001)); }

bool TLoadLibrary::Load(const std::string& fileName) {
    if (module_ == nullptr && !fileName.empty())
        module_ = qelwin::LoadLibraryFile(fileName);
    return module_ != nullptr;
}

void TLoadLibrary::Free() {
    qelwin::FreeLibraryFile(module_);
    module_ = nullptr;
}

void* TLoadLibrary::GetProc(const char* name, void* current) {
    if (current != nullptr)
        return current;
    if (module_ == nullptr || name == nullptr)
        return nullptr;
    return qelwin::LibrarySymbol(module_, name);
}

namespace {

const char kUpgradeCode[] = "{A235EACF-628C-4142-A237-50BB705F8307}";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnel Qel";

std::string ProductValue(const char* property, const char* uninstallValue) {
    std::string productCode;
    if (qelwin::MsiEnumRelatedProducts(kUpgradeCode, 0, 0, productCode) == 0) {
        std::string value;
        return qelwin::MsiGetProductInfo(productCode, property, value) == 0 ? value : std::string();
    }
    CReg key;
    std::string value;
    if (!key.Open(qelwin::HKEY_LOCAL_MACHINE, kUninstallKey, true) || !key.QueryString(uninstallValue, value))
        return {};
    return value.size() < 260 ? value : value.substr(0, 259);
}

} // namespace

std::string TMSInstallService::GetProductName() { return ProductValue("InstalledProductName", "DisplayName"); }

std::string TMSInstallService::GetProductVersion() { return ProductValue("VersionString", "DisplayVersion"); }
