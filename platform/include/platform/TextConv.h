// Text conversions through iconv: UTF-8 <-> wchar_t, UTF-16LE, and the
// Windows code pages by number.
#pragma once

#include <optional>
#include <string>

namespace qelwin {

// Conversions that fail on invalid input return std::nullopt.
std::optional<std::wstring> Utf8ToWide(const std::string& text);
std::optional<std::string> WideToUtf8(const std::wstring& text);
std::optional<std::u16string> WideToUtf16(const std::wstring& text);
std::optional<std::wstring> Utf16ToWide(const std::u16string& text);

// Lenient forms: invalid sequences become U+FFFD / '?'.
std::wstring Utf8ToWideLossy(const std::string& text);
std::string WideToUtf8Lossy(const std::wstring& text);

// UTF-16LE bytes as a format lays them out, and back.
std::string WideToUtf16LeBytes(const std::wstring& text);
std::optional<std::wstring> Utf16LeBytesToWide(const std::string& bytes);

// iconv name of a Windows code page (1250 -> "CP1250", 65001 -> "UTF-8");
// empty when the code page is unknown.
std::string CodePageName(unsigned codePage);

// Converts between two encodings named as iconv knows them.
std::optional<std::string> ConvertEncoding(const std::string& text, const std::string& from, const std::string& to);

// Code page <-> UTF-8.
std::optional<std::string> CodePageToUtf8(const std::string& text, unsigned codePage);
std::optional<std::string> Utf8ToCodePage(const std::string& text, unsigned codePage);

// The process' narrow ("char") encoding to wchar_t, as the C library sees
// it; falls back to UTF-8 when the locale is "C".
std::optional<std::wstring> NarrowToWide(const std::string& text);

} // namespace qelwin
