#include "platform/MachineFileSetting.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/Registry.h"

namespace qelwin {
namespace {

constexpr DWORD kPathLimit = 4096;

bool IsAbsoluteFile(const std::string& path)
{
    struct stat info = {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string MachineFileSetting(const char* key, const char* value, const std::string& fallback)
{
    std::string path = fallback;
    HKEY handle = nullptr;
    const LONG opened = RegOpenRootWrittenMachineKeyA(key, KEY_QUERY_VALUE, &handle);
    if (opened == ERROR_SUCCESS) {
        char text[kPathLimit + 1] = {};
        DWORD size = kPathLimit;
        DWORD type = 0;
        const LONG read = RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(handle);
        if (read == ERROR_SUCCESS && type == REG_SZ)
            path.assign(text, strnlen(text, size));
        else if (read != ERROR_FILE_NOT_FOUND)
            return std::string();
    } else if (opened != ERROR_FILE_NOT_FOUND) {
        return std::string();
    }
    return IsAbsoluteFile(path) ? path : std::string();
}

} // namespace qelwin
