// The agent's registry key "SOFTWARE\Qel\Qel REVOduroruVodu" and the
// settings read from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QelREVOduroruVodu {

extern const char* const kAgentRegistryKey;

class WinRegistry {
public:
    enum RegistryRoot { CurrentUser = 0, LocalMachine = 1 };

    // Raises 10017 for a number outside RegistryRoot.
    static void* getPredefinedKey(int root);
    static bool keyExists(int root);
    // Empty when the value does not exist; raises 10017 when the key cannot
    // be read.
    static std::string getStringValue(int root, const std::string& name);

    // Settings that decide security ("AllowedBrowsers", "CommandInterpreter",
    // "MaxMessageLength") come only from the machine's key, and only while
    // its file is owned by root and writable by no one else; otherwise, as
    // when the key or the value is missing, they are absent. Never raises.
    // A REG_SZ; empty when absent.
    static std::string getSecurityString(const std::string& name);
    // The strings of a REG_MULTI_SZ (or the one of a REG_SZ); empty when absent.
    static std::vector<std::string> getSecurityMultiString(const std::string& name);
    // A REG_DWORD; `fallback` when absent or of another type.
    static uint32_t getSecurityDword(const std::string& name, uint32_t fallback);
};

enum HostEnvironment { NOUPGRADE = 0, PRODUCT = 1, TEST = 2, DEVELOPMENT = 3, TESSRO = 4, VARNOK = 5 };

// From "Environment" of the current user's key when it exists, else of the
// machine's; PRODUCT on any failure.
int GetHostEnvironment();

} // namespace QelREVOduroruVodu
