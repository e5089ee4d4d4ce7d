// The machine's settings of the upgrade library, read from
// HKEY_LOCAL_MACHINE "SOFTWARE\Qel\Qel Upgrade" only while that file is
// written by root alone (both name programs that may run elevated):
// "UpdateHelper" the update helper's program file and "ElevationCommand"
// the program that runs another one as administrator (for example pkexec);
// each an absolute path.
#pragma once

#include <string>

// Empty when the value is absent, unreadable or not an absolute path.
std::string UpgradeSetting(const char* name);
