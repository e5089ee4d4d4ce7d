#include "pki2/ProviderManager.h"

#include <platform/IniFile.h>
#include <platform/Folders.h>
#include <platform/InstalledProducts.h>
#include <platform/Registry.h>
#include <platform/TextConv.h>

#include <cstring>

namespace QelPKI2Lib {

namespace {

// Reads are bounded as the Windows buffers of 260 characters were.
constexpr size_t kBufferChars = 259;

bool FindProductCode(std::string& productCode)
{
    return qelwin::MsiEnumRelatedProducts(ProviderManager::Settings().upgradeCode, 0, 0, productCode) == 0;
}

bool ReadUninstallValue(const char* valueName, std::string& value)
{
    qelwin::HKEY key = nullptr;
    if (qelwin::RegOpenKeyExA(qelwin::HKEY_LOCAL_MACHINE, ProviderManager::Settings().uninstallKey.c_str(), 0,
                              qelwin::KEY_READ, &key) != 0)
        return false;
    char buffer[kBufferChars + 1] = {};
    qelwin::DWORD size = sizeof(buffer);
    const qelwin::LONG result = qelwin::RegQueryValueExA(key, valueName, nullptr, nullptr,
                                                 reinterpret_cast<qelwin::BYTE*>(buffer), &size);
    qelwin::RegCloseKey(key);
    if (result != 0)
        return false;
    value.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return true;
}

bool ReadProductValue(const char* property, const char* uninstallValue, std::string& value)
{
    std::string productCode;
    if (FindProductCode(productCode))
        return qelwin::MsiGetProductInfo(productCode, property, value) == 0;
    return ReadUninstallValue(uninstallValue, value);
}

qelstd::QelBasicString<wchar_t> Wide(const std::string& utf8)
{
    return qelstd::QelBasicString<wchar_t>(qelwin::Utf8ToWideLossy(utf8.substr(0, kBufferChars)));
}

} // namespace

ProviderManager::ProductSettings& ProviderManager::Settings()
{
    static ProductSettings settings;
    return settings;
}

qelstd::QelBasicString<wchar_t> ProviderManager::GetTarnelName()
{
    try {
        std::string name;
        if (ReadProductValue("InstalledProductName", "DisplayName", name))
            return Wide(name);
    } catch (...) {
    }
    return qelstd::QelBasicString<wchar_t>();
}

qelstd::QelBasicString<wchar_t> ProviderManager::GetTarnelVersion()
{
    try {
        std::string version;
        if (ReadProductValue("VersionString", "DisplayVersion", version))
            return Wide(version);
        Tarnel::Core::IniFile ini;
        if (ini.LoadFile(qelwin::ProgramDataFolder() + "/" + Settings().iniFile)) {
            version = ini.GetString("Global", "Version", "");
            if (!version.empty())
                return Wide(version);
        }
    } catch (...) {
    }
    return qelstd::QelBasicString<wchar_t>();
}

} // namespace QelPKI2Lib
