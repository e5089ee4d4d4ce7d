// The program's settings that decide what it trusts and runs: REG_SZ
// values of HKLM "software\Qel\Qel Maintenance2", read only from a machine
// registry file that root alone may change.
#pragma once

#include <string>

namespace QelMaintenance {

extern const char kMaintenanceSettingsKey[];

// The value's text; empty when the key, the value or a root-written file
// is missing, or the value is not a non-empty REG_SZ.
std::string MachineSetting(const char* name);

} // namespace QelMaintenance
