// qel-registry-set: sets one value of the registry stand-in, as an installer
// would, for scripts that prepare a ProgramData folder (QEL_PROGRAMDATA) or a
// user's configuration (XDG_CONFIG_HOME):
//   qel-registry-set HKLM|HKCU <key path> <value name> sz <text>
//   qel-registry-set HKLM|HKCU <key path> <value name> dword <number>
//   qel-registry-set HKLM|HKCU <key path> <value name> multi <text>...
// The key is opened in the view the products read by default (below HKLM
// SOFTWARE, the 32-bit one: SOFTWARE\WOW6432Node), or, with /reg:64 or
// /reg:32 before the root as with reg.exe, in that view.
#include <platform/Registry.h>
#include <platform/WinError.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qelwin;

int main(int argc, char** argv)
{
    REGSAM view = 0;
    if (argc > 1 && (std::strcmp(argv[1], "/reg:64") == 0 || std::strcmp(argv[1], "/reg:32") == 0)) {
        view = argv[1][5] == '6' ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    const bool multi = argc >= 5 && std::strcmp(argv[4], "multi") == 0;
    if ((multi ? argc < 5 : argc != 6) || (std::strcmp(argv[1], "HKLM") != 0 && std::strcmp(argv[1], "HKCU") != 0) ||
        (!multi && std::strcmp(argv[4], "sz") != 0 && std::strcmp(argv[4], "dword") != 0)) {
        std::fprintf(stderr, "usage: %s [/reg:64|/reg:32] HKLM|HKCU <key path> <value name> sz|dword|multi <data>\n", argv[0]);
        return 2;
    }
    const HKEY root = std::strcmp(argv[1], "HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    std::string data;
    DWORD type = REG_SZ;
    if (multi) {
        for (int i = 5; i < argc; ++i)
            data += std::string(argv[i]) + '\0';
        data += '\0';
        type = REG_MULTI_SZ;
    } else if (std::strcmp(argv[4], "dword") == 0) {
        char* end = nullptr;
        const unsigned long number = std::strtoul(argv[5], &end, 0);
        if (*argv[5] == '\0' || *end != '\0' || number > 0xFFFFFFFFul) {
            std::fprintf(stderr, "%s: not a 32-bit number: %s\n", argv[0], argv[5]);
            return 2;
        }
        const uint32_t value = static_cast<uint32_t>(number);
        data.assign(reinterpret_cast<const char*>(&value), sizeof value);
        type = REG_DWORD;
    } else {
        data = std::string(argv[5]) + '\0';
    }
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(root, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExA(key, argv[3], 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s: cannot set %s\\%s %s: error %ld\n", argv[0], argv[1], argv[2], argv[3],
                     static_cast<long>(status));
        return 1;
    }
    return 0;
}
