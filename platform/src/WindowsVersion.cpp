#include "platform/WindowsVersion.h"

#include <initializer_list>

#include "platform/Registry.h"

namespace qelwin {
namespace {

bool ReadNumber(HKEY key, const char* name, uint32_t& out)
{
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return false;
    out = value;
    return true;
}

} // namespace

WindowsVersion CurrentWindowsVersion()
{
    for (REGSAM view : {KEY_WOW64_64KEY, REGSAM{0}}) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                          KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
            continue;
        WindowsVersion version;
        bool found = ReadNumber(key, "CurrentMajorVersionNumber", version.major) &&
                     ReadNumber(key, "CurrentMinorVersionNumber", version.minor);
        RegCloseKey(key);
        if (found)
            return version;
    }
    return WindowsVersion{};
}

} // namespace qelwin
