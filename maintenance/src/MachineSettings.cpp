#include "maintenance/MachineSettings.h"

#include <platform/Registry.h>

#include <vector>

namespace QelMaintenance {

const char kMaintenanceSettingsKey[] = "software\\Qel\\Qel Maintenance2";

std::string MachineSetting(const char* name)
{
    using namespace qelwin;
    HKEY key = nullptr;
    if (RegOpenRootWrittenMachineKeyA(kMaintenanceSettingsKey, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    std::string value;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 0) {
        std::vector<char> text(size + 1, '\0');
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            value = text.data();
    }
    RegCloseKey(key);
    return value;
}

} // namespace QelMaintenance
