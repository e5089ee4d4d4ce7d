#include "upgrade/UpgradeSettings.h"

#include <vector>

#include <platform/WinErrorExtra.h>

using namespace qelwin;

LONG ReadSettingText(HKEY key, const char* name, std::string& value)
{
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && (type != REG_SZ || size <= 1 || size > 4096))
        rc = ERROR_BAD_FORMAT;
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<char> text(size + 1, '\0');
    rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (text[0] == '\0')
        return ERROR_BAD_FORMAT;
    value = text.data();
    return ERROR_SUCCESS;
}

std::string UpgradeSetting(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenRootWrittenMachineKeyA("SOFTWARE\\Qel\\Qel Upgrade", KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    std::string value;
    ReadSettingText(key, name, value);
    RegCloseKey(key);
    return !value.empty() && value[0] == '/' ? value : std::string();
}
