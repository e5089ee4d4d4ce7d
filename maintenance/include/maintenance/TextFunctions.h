// Text and program-path helpers of the maintenance program. Conversions
// give an empty text when the input is empty or does not convert.
#pragma once

#include <string>

namespace QelMaintenance {

constexpr unsigned kAnsiCodePage = 0; // the process' narrow encoding (UTF-8)
constexpr unsigned kUtf8CodePage = 65001;

std::wstring CharToWide(const char* text);
// The text up to its first NUL in the code page.
std::string WideToCodePage(const std::wstring& text, unsigned codePage);
std::wstring Utf8ToWide(const char* text);
// The text up to its first NUL in upper case.
std::wstring ToUpper(const std::wstring& text);
// The running program's full path; 110 ("GetModuleFilename failed").
std::wstring GetModuleFilename();
// The folder of that path: the text before its last "/" or "\"; empty
// when there is none.
std::wstring GetModuleFolder(const std::wstring& path);
std::wstring GetModuleFolder();

} // namespace QelMaintenance
