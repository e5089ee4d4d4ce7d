/*
 * Converts text between wide strings and narrow charsets, and formats times. Conversions pass
 * through UTF-8 in both directions, and a failed one gives an empty string instead of an
 * exception, so callers cannot tell it from empty input.
 */
#include "crypt2/CryptText.h"

#include <common/WideText.h>
#include <platform/TextConv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <optional>

namespace QelCrypt2Lib {

namespace {

// Linux' narrow charset for this system's texts is UTF-8.
std::string IconvName(const char* charset)
{
    if (!charset || std::strcmp(charset, "char") == 0)
        return "UTF-8";
    return charset;
}

} // namespace

std::wstring ConvertToWide(const char* text, int length, const char* charset)
{
    if (!text || *text == '\0' || length < 0)
        return {};
    // Length 0 means NUL-terminated text, not empty text; a negative length has already returned
    // empty.
    const size_t count = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
    const std::string input(text, count);
    const std::string name = IconvName(charset);
    std::optional<std::string> utf8 = name == "UTF-8" ? std::optional<std::string>(input)
                                                      : qelwin::ConvertEncoding(input, name, "UTF-8");
    if (!utf8)
        return {};
    // The result ends at the first NUL, even if length covered more.
    return qelstd::Utf8ToWideUpToNul(*utf8);
}

std::wstring ConvertToWide(const std::string& text, const char* charset)
{
    return ConvertWideString(text, charset);
}

std::wstring ConvertWideString(const std::string& text, const char* charset)
{
    if (text.empty())
        return {};
    return ConvertToWide(text.data(), static_cast<int>(text.size()), charset);
}

std::string ConvertFromWide(const wchar_t* text, const char* charset)
{
    if (!text || *text == L'\0')
        return {};
    auto utf8 = qelwin::WideToUtf8(text);
    if (!utf8)
        return {};
    const std::string name = IconvName(charset);
    if (name == "UTF-8")
        return *utf8;
    return qelwin::ConvertEncoding(*utf8, "UTF-8", name).value_or(std::string());
}

std::string ConvertFromWide(const std::wstring& text, const char* charset)
{
    // Passing a pointer cuts the text at an embedded NUL.
    return ConvertFromWide(text.c_str(), charset);
}

std::string ConvertFromWideTo(const wchar_t* text, bool ascii)
{
    return ConvertFromWide(text, ascii ? "ASCII" : "char");
}

std::string ConvertFromWideTo(const std::wstring& text, bool ascii)
{
    return ConvertFromWideTo(text.c_str(), ascii);
}

std::string ToUpper(std::string text)
{
    // The cast to unsigned char is required, because toupper is undefined for negative char
    // values.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string FormatTime(CryptTime time, const char* format, int local)
{
    if (!format)
        return {};
    const time_t t = static_cast<time_t>(time);
    struct tm parts {};
    // A nonzero local selects the system's time zone, zero UTC. The _r variants write to parts, so
    // no static buffer is shared between threads.
    if ((local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts)) == nullptr)
        return {};
    char buffer[1000] = {};
    std::strftime(buffer, 999, format, &parts);
    // Returns at most 79 bytes: a 100-byte result is cut to its first 79.
    return std::string(buffer, std::min<size_t>(std::strlen(buffer), 79));
}

// A null time or a null format gives an empty string.
std::wstring FormatTime(const char* format, const CryptTime* time, bool localTime)
{
    if (!time)
        return {};
    return ConvertWideString(FormatTime(*time, format, localTime ? 1 : 0), "char");
}

} // namespace QelCrypt2Lib
