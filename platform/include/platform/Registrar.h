// Self-registration of a module as data: the key tree a COM module's
// registrar script describes, applied to a registry root for registration
// or for removal.
//
// Registering creates every key and sets its values; a ForceRemove key is
// first deleted with everything below it, so that registering twice leaves
// one set of keys. Removing deletes ForceRemove keys with everything below
// them, deletes plain keys once their listed subkeys are removed and nothing
// else is left below them, and keeps NoRemove keys (removing only the
// listed subkeys and named values inside them).
//
// Key names and string values may hold "%NAME%" replacements ("%MODULE%",
// "%APPID%", ...), filled from the map; "%%" stands for one "%".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace qelwin {

struct RegistrarValue {
    std::string name; // empty: the key's default value
    DWORD type = REG_SZ; // REG_SZ or REG_DWORD
    std::string text;    // REG_SZ: UTF-8 text with replacements
    DWORD number = 0;    // REG_DWORD
};

struct RegistrarKey {
    enum class Removal { Plain, NoRemove, ForceRemove };
    std::string name; // one key name, or a path with backslashes
    Removal removal = Removal::Plain;
    std::vector<RegistrarValue> values;
    std::vector<RegistrarKey> subkeys;
};

using RegistrarReplacements = std::map<std::string, std::string>;

// ERROR_SUCCESS or the first Windows error met; an unknown replacement name
// gives ERROR_INVALID_PARAMETER before anything is written.
LONG ApplyRegistrar(HKEY root, const std::vector<RegistrarKey>& keys, const RegistrarReplacements& replacements,
                    bool registering);

} // namespace qelwin
