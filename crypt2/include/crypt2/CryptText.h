// Text conversions and small text helpers of the crypto library.
#pragma once

#include "crypt2/CryptTypes.h"

#include <cstddef>
#include <string>

namespace QelCrypt2Lib {

// Narrow text in the named charset ("char" = the process' narrow charset,
// "UTF-8", "CP1250", ...) to wide text; empty when it does not convert.
std::wstring ConvertToWide(const std::string& text, const char* charset);
// Wide text to the named charset; empty when any character does not convert.
std::string ConvertFromWide(const std::wstring& text, const char* charset);
// "ASCII" when the flag is set, else the process' narrow charset.
std::string ConvertFromWideTo(const std::wstring& text, bool ascii);

std::string ToUpper(const std::string& text);

// strftime of a time in UTC (local 0) or local time (1); empty when the time
// cannot be converted.
std::string FormatTime(CryptTime time, const char* format, int local);

// The text, " openssl errors:\n" and the lines of OpenSSL's error queue,
// which is emptied.
std::string GetOpenSslErrorText(const std::string& text);

// Two lower-case hexadecimal digits per byte; with a separator, it is put
// before every byte whose index is a non-zero multiple of the group size.
std::string ToHexString(const unsigned char* bytes, size_t count, size_t group, const char* separator);

} // namespace QelCrypt2Lib
