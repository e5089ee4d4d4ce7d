// Windows-shaped integer and text types with their Windows widths.
// Structures that follow a Windows layout (card data table, key blobs, ...)
// use these, never pcsc-lite's 64-bit DWORD/LONG.
#pragma once

#include <cstdint>

namespace qelwin {

using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using BOOL = int32_t;
using WCHAR = char16_t;
using HRESULT = int32_t;
using ULONG_PTR = uintptr_t;

// Windows' local/UTC time parts, as GetLocalTime fills them.
struct SystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

} // namespace qelwin
