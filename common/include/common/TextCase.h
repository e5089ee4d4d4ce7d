// Upper case and trimming of texts, shared by the browser agent and the
// signing extension.
#pragma once

#include <string>

namespace qelstd {

// toupper of each byte (the current locale).
std::string UpperCaseBytes(const std::string& text);
// towupper of each character.
std::wstring UpperCaseWide(const std::wstring& text);
// The text without the leading and trailing characters that are in `set`.
std::wstring TrimCharacters(const std::wstring& text, const std::wstring& set);

} // namespace qelstd
