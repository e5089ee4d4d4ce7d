/*
 * Converts text between wide, UTF-8 and code page forms, upper-cases it, and finds the path and
 * folder of the running program. The converters return an empty string both for empty input and
 * for a failed conversion, so callers cannot tell the two apart.
 */
#include "maintenance/TextFunctions.h"
#include "maintenance/IMException.h"

#include <platform/TextConv.h>

#include <climits>
#include <clocale>
#include <locale.h>
#include <wctype.h>
#include <cwctype>
#include <unistd.h>

namespace QelMaintenance {

std::wstring CharToWide(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::wstring();
    auto wide = qelwin::NarrowToWide(text);
    return wide ? *wide : std::wstring();
}

std::string WideToCodePage(const std::wstring& text, unsigned codePage)
{
    // Going through c_str() cuts the text at its first embedded null character.
    const std::wstring head(text.c_str());
    if (head.empty())
        return std::string();
    auto utf8 = qelwin::WideToUtf8(head);
    if (!utf8)
        return std::string();
    auto narrow = qelwin::Utf8ToCodePage(*utf8, codePage == kAnsiCodePage ? kUtf8CodePage : codePage);
    return narrow ? *narrow : std::string();
}

std::wstring Utf8ToWide(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::wstring();
    auto wide = qelwin::Utf8ToWide(text);
    return wide ? *wide : std::wstring();
}

std::wstring ToUpper(const std::wstring& text)
{
    // Unicode case rules whatever the process locale is.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::wstring upper(text.c_str());
    // Each character maps to exactly one, so the length stays the same.
    for (wchar_t& c : upper) {
        const wint_t u = static_cast<wint_t>(c);
        c = static_cast<wchar_t>(unicode ? ::towupper_l(u, unicode) : std::towupper(u));
    }
    return upper;
}

std::wstring GetModuleFilename()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts long paths silently, so a full buffer counts as
    // failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        ThrowIMException(110, L"GetModuleFilename failed");
    return qelwin::Utf8ToWideLossy(std::string(buffer, static_cast<size_t>(n)));
}

std::wstring GetModuleFolder(const std::wstring& path)
{
    const size_t last = path.find_last_of(L"/\\");
    // "/opt/app/tool" gives "/opt/app"; "/tool" gives an empty string, as does a path without a
    // separator.
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

std::wstring GetModuleFolder()
{
    return GetModuleFolder(GetModuleFilename());
}

} // namespace QelMaintenance
