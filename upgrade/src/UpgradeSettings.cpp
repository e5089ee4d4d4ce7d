#include "upgrade/UpgradeSettings.h"

#include <vector>

#include <platform/Registry.h>

using namespace qelwin;

std::string UpgradeSetting(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenRootWrittenMachineKeyA("SOFTWARE\\Qel\\Qel Upgrade", KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    std::string value;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 1 &&
        size <= 4096) {
        std::vector<char> text(size + 1, '\0');
        if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS)
            value = text.data();
    }
    RegCloseKey(key);
    return !value.empty() && value[0] == '/' ? value : std::string();
}
