// Text helpers of the extension: conversions between wide text, UTF-8 and
// the process's narrow code page ("char", the locale's codeset), case,
// trimming, splitting, hexadecimal and the UTC time formatter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QelPennonExt {

// Bytes in `charset` ("char", "UTF-8", "ASCII" or any iconv name) to wide
// text; `length` 0 reads up to the terminating zero. Null, empty or
// undecodable input gives empty text, never a part.
std::wstring ToWide(const char* bytes, size_t length, const char* charset);
std::wstring ToWide(const std::string& text, const char* charset);
// Wide text in `charset`, sized for the longest form of every character;
// empty when the charset is unknown or a character cannot be written.
std::string FromWide(const std::wstring& text, const char* charset);
std::string ToUtf8(const std::wstring& text);
std::string ToNarrow(const std::wstring& text, bool asciiOnly);

// UTF-16 of the client signing library's interface, and back.
std::u16string ToUtf16(const std::wstring& text);
std::wstring FromUtf16(const char16_t* text);

std::string ToUpper(const std::string& text);
std::wstring ToUpperW(const std::wstring& text);
// Removes the leading and trailing characters that are in `set`.
std::wstring TrimW(const std::wstring& text, const std::wstring& set);
// Every occurrence of `what` replaced by `with`, searching on after the
// inserted text.
std::wstring ReplaceAllW(const std::wstring& text, const std::wstring& what, const std::wstring& with);
// Pieces between the separators, empty pieces dropped.
std::vector<std::wstring> SplitW(const std::wstring& text, wchar_t separator = L';');
std::vector<std::string> SplitSlash(const std::string& text);
// Two lower-case hexadecimal digits per byte.
std::string HexEncode(const std::vector<uint8_t>& bytes);
std::wstring NumberToWide(unsigned long long value);

// strftime of `seconds` since 1970 in UTC (at most 79 characters); empty
// when the time cannot be broken down.
std::wstring FormatUtcTime(const char* format, int64_t seconds);

} // namespace QelPennonExt
