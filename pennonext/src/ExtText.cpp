/*
 * Converts text between encodings, using UTF-8 as the middle step: narrow bytes become UTF-8
 * through the encoding converter and then wide text, and FromWide runs the same path backwards. A
 * conversion that fails yields an empty string instead of an error, so a caller that must notice
 * failure compares the result with a non-empty input. The functions keep no state, but the "char"
 * charset follows the process locale, so its results depend on whether setlocale has run. The
 * other helpers replace, split and format by value and leave their input untouched.
 */
#include "ExtText.h"

#include <common/HexString.h>
#include <common/TextCase.h>
#include <platform/TextConv.h>

#include <langinfo.h>

#include <cstring>
#include <ctime>

namespace QelPennonExt {
namespace {

// iconv's name of a charset the callers give; "char" is the codeset of the
// process's locale.
std::string CharsetName(const char* charset)
{
    // A null charset means the same as "char". Until setlocale is called a process runs in the "C"
    // locale, so the codeset found here can change once the log setup has adopted the
    // environment's locale.
    if (charset == nullptr || std::strcmp(charset, "char") == 0) {
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr && *codeset != '\0' ? codeset : "ANSI_X3.4-1968";
    }
    return charset;
}

} // namespace

std::wstring ToWide(const char* bytes, size_t length, const char* charset)
{
    if (bytes == nullptr)
        return std::wstring();
    // Length 0 means "read to the terminator", so an unterminated buffer must come with its real
    // length. With a length given, zero bytes inside the range stay part of the text.
    const std::string text = length == 0 ? std::string(bytes) : std::string(bytes, length);
    return ToWide(text, charset);
}

std::wstring ToWide(const std::string& text, const char* charset)
{
    if (text.empty())
        return std::wstring();
    const std::string name = CharsetName(charset);
    // The comparison is exact: "UTF-8" skips the converter, while a spelling such as "utf-8" goes
    // through it. Text that skips it is first decoded by Utf8ToWide below.
    std::optional<std::string> utf8 = name == "UTF-8" ? std::optional<std::string>(text)
                                                      : qelwin::ConvertEncoding(text, name, "UTF-8");
    if (!utf8)
        return std::wstring();
    std::optional<std::wstring> wide = qelwin::Utf8ToWide(*utf8);
    return wide ? *wide : std::wstring();
}

std::string FromWide(const std::wstring& text, const char* charset)
{
    if (text.empty())
        return std::string();
    // The converters grow their output as they go, so a text of characters
    // that take three or four bytes each is converted whole.
    std::optional<std::string> utf8 = qelwin::WideToUtf8(text);
    if (!utf8)
        return std::string();
    const std::string name = CharsetName(charset);
    if (name == "UTF-8")
        return *utf8;
    std::optional<std::string> out = qelwin::ConvertEncoding(*utf8, "UTF-8", name);
    return out ? *out : std::string();
}

std::string ToUtf8(const std::wstring& text)
{
    return FromWide(text, "UTF-8");
}

std::string ToNarrow(const std::wstring& text, bool asciiOnly)
{
    return FromWide(text, asciiOnly ? "ASCII" : "char");
}

std::u16string ToUtf16(const std::wstring& text)
{
    std::optional<std::u16string> out = qelwin::WideToUtf16(text);
    return out ? *out : std::u16string();
}

std::wstring FromUtf16(const char16_t* text)
{
    if (text == nullptr)
        return std::wstring();
    // The string constructor reads up to the first zero unit, so the text must be terminated.
    std::optional<std::wstring> out = qelwin::Utf16ToWide(std::u16string(text));
    return out ? *out : std::wstring();
}

std::string ToUpper(const std::string& text)
{
    return qelstd::UpperCaseBytes(text);
}

std::wstring ToUpperW(const std::wstring& text)
{
    return qelstd::UpperCaseWide(text);
}

std::wstring TrimW(const std::wstring& text, const std::wstring& set)
{
    return qelstd::TrimCharacters(text, set);
}

std::wstring ReplaceAllW(const std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    // An empty search text matches at every position, so the loop below would never reach npos.
    if (what.empty())
        return text;
    std::wstring out = text;
    // Skipping the inserted text keeps a replacement that contains the search text from being
    // replaced again. With "a" to "aa" in "ba", the match at 1 gives "baa" and the search goes on
    // from 3, where it ends.
    for (size_t at = out.find(what); at != std::wstring::npos; at = out.find(what, at + with.size()))
        out.replace(at, what.size(), with);
    return out;
}

std::vector<std::wstring> SplitW(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    // Start may equal the size, for an empty text or a trailing separator; that round adds nothing
    // and moves start past the end. For "a;;b" the rounds cover 0-1 ("a"), 2-2 (dropped) and 3-4
    // ("b"), then start is 5 and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> SplitSlash(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // Works as SplitW does, so leading, doubled and trailing slashes leave no trace: "/a//b/"
    // gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string HexEncode(const std::vector<uint8_t>& bytes)
{
    return QelCrypt2Lib::ToHexString(bytes.data(), bytes.size(), 0, nullptr);
}

std::wstring NumberToWide(unsigned long long value)
{
    return std::to_wstring(value);
}

std::wstring FormatUtcTime(const char* format, int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm broken {};
    if (format == nullptr || gmtime_r(&t, &broken) == nullptr)
        return std::wstring();
    char buffer[1000];
    // strftime returns 0 when the result does not fit, and the buffer is then unspecified;
    // building the string from the count gives empty text in that case. Month and day names follow
    // the process locale, hence the "char" charset.
    const size_t n = std::strftime(buffer, sizeof buffer, format, &broken);
    return ToWide(std::string(buffer, n < 79 ? n : 79), "char");
}

} // namespace QelPennonExt
