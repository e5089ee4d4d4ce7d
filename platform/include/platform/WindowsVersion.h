// The Windows version the product reports and decides by (GetVersionEx):
// the REG_DWORD values "CurrentMajorVersionNumber" and
// "CurrentMinorVersionNumber" of the key
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion (64-bit
// view, else the default view); 10.0 when either is missing or not a
// REG_DWORD.
#pragma once

#include <cstdint>

namespace qelwin {

struct WindowsVersion {
    uint32_t major = 10;
    uint32_t minor = 0;
};

WindowsVersion CurrentWindowsVersion();

} // namespace qelwin
