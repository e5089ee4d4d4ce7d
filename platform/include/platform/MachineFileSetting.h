// Settings that name a file the process loads or runs (a module, an
// engine): a REG_SZ value of a HKEY_LOCAL_MACHINE key, read only from a
// machine file only root may change (see Registry.h).
#pragma once

#include <string>

namespace qelwin {

// The value's path when it is absolute and names a regular file; `fallback`
// (checked the same way) when the key or value is absent; empty otherwise,
// also when the machine file may be changed by others.
std::string MachineFileSetting(const char* key, const char* value, const std::string& fallback = std::string());

} // namespace qelwin
