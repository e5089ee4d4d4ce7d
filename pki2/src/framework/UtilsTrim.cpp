/*
 * Strips spaces and tabs from both ends of a text, keeps those inside, and returns an empty string
 * for blanks alone.
 */
#include "pki2/Utils.h"

namespace QelPKI2Lib {

qelstd::QelBasicString<wchar_t> Utils::Trim(const qelstd::QelBasicString<wchar_t>& text)
{
    const wchar_t* blanks = L" \t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return qelstd::QelBasicString<wchar_t>();
    const size_t last = text.find_last_not_of(blanks);
    return qelstd::QelBasicString<wchar_t>(text.substr(first, last - first + 1));
}

} // namespace QelPKI2Lib
