// Settings of the upgrade library that name programs it starts, which may
// run elevated: read from HKEY_LOCAL_MACHINE only while the machine's file
// is written by root alone. "SOFTWARE\Qel\Qel Upgrade" holds "UpdateHelper",
// the update helper's program file, and "ElevationCommand", the program that
// runs another one as administrator (for example pkexec); each an absolute
// path. The maintenance program's keys are read the same way.
#pragma once

#include <string>

#include <platform/Registry.h>

// Empty when the value is absent, unreadable or not an absolute path.
std::string UpgradeSetting(const char* name);

// The non-empty REG_SZ value `name` (4096 bytes at most) of a key opened
// with RegOpenRootWrittenMachineKeyA; otherwise the registry's error, or
// ERROR_BAD_FORMAT for another type, an empty or an overlong text.
qelwin::LONG ReadSettingText(qelwin::HKEY key, const char* name, std::string& value);
