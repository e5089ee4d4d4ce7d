// Sets a value of the agent's key for the tests:
//   agent_registry_set machine|user <name> sz|multi|dword <data...>
// "machine:<key>" sets a value of another key of the machine.
// With no data for "multi" the value is an empty list.
#include "agent/WinRegistry.h"

#include <platform/Registry.h>
#include <platform/WinError.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qelwin;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s machine|user <name> sz|multi|dword <data...>\n", argv[0]);
        return 2;
    }
    const bool otherKey = std::strncmp(argv[1], "machine:", 8) == 0;
    const HKEY root = otherKey || std::strcmp(argv[1], "machine") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, otherKey ? argv[1] + 8 : QelREVOduroruVodu::kAgentRegistryKey, 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot create the agent's key\n");
        return 1;
    }
    const std::string kind = argv[3];
    std::string data;
    DWORD type = REG_SZ;
    if (kind == "dword") {
        const uint32_t v = static_cast<uint32_t>(std::strtoul(argc > 4 ? argv[4] : "0", nullptr, 0));
        data.assign(reinterpret_cast<const char*>(&v), 4);
        type = REG_DWORD;
    } else if (kind == "multi") {
        for (int i = 4; i < argc; ++i)
            data += std::string(argv[i]) + '\0';
        data += '\0';
        type = REG_MULTI_SZ;
    } else {
        data = std::string(argc > 4 ? argv[4] : "") + '\0';
    }
    const LONG status = RegSetValueExA(key, argv[2], 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 1;
}
