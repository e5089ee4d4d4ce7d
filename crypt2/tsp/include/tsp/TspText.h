// Small text forms of the time-stamp library.
#pragma once

#include <cstdint>
#include <string>

namespace QelTsp2Lib {

// Narrow text of a code page (iconv name) as wide text; empty when it does
// not convert.
std::wstring ToWide(const std::string& text, const char* charset = "CP1250");
// Seconds since 1970 as "%d.%m.%Y %H:%M:%S" in UTC.
std::wstring TimeText(int64_t time);
// An unsigned big-endian integer as upper-case hexadecimal with an even
// number of digits, or as decimal; empty for a length of 0.
std::string IntegerHex(const unsigned char* bytes, size_t length);
std::string IntegerDecimal(const unsigned char* bytes, size_t length);

} // namespace QelTsp2Lib
