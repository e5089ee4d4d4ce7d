#include "common/TextCase.h"

#include <cctype>
#include <cwctype>

namespace qelstd {

std::string UpperCaseBytes(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::wstring UpperCaseWide(const std::wstring& text)
{
    std::wstring out = text;
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

std::wstring TrimCharacters(const std::wstring& text, const std::wstring& set)
{
    const size_t first = text.find_first_not_of(set);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

} // namespace qelstd
