// Text conversions and small text helpers of the crypto library. Charsets
// are iconv names; "char" is the process' narrow charset (UTF-8 here). A
// text that does not convert gives an empty result.
#pragma once

#include "crypt2/CryptTypes.h"

#include <common/HexString.h>
#include <common/OpenSslErrorText.h>

#include <cstddef>
#include <string>

namespace QelCrypt2Lib {

// Narrow text to wide. A null or empty text gives an empty string; a length
// of 0 means up to the NUL; the result ends at the first NUL.
std::wstring ConvertToWide(const char* text, int length, const char* charset);
std::wstring ConvertToWide(const std::string& text, const char* charset);
// The whole of `text` (its own length).
std::wstring ConvertWideString(const std::string& text, const char* charset);

// Wide text to the named charset, however long the converted text grows.
std::string ConvertFromWide(const wchar_t* text, const char* charset);
std::string ConvertFromWide(const std::wstring& text, const char* charset);
// "ASCII" when the flag is set, else the process' narrow charset.
std::string ConvertFromWideTo(const wchar_t* text, bool ascii);
std::string ConvertFromWideTo(const std::wstring& text, bool ascii);

std::string ToUpper(std::string text);

// strftime of a time in UTC or local time, at most 79 characters; empty for
// a null time or one that cannot be broken down.
std::wstring FormatTime(const char* format, const CryptTime* time, bool localTime);
// The same as narrow text (local 0: UTC, 1: local time).
std::string FormatTime(CryptTime time, const char* format, int local);

} // namespace QelCrypt2Lib
