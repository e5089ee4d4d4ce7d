/*
 * Converts text between wide strings, UTF-8, the locale's narrow charset and named charsets or
 * code pages. Conversions from or to a narrow charset go through UTF-8 as the common middle form.
 * Functions that fill a caller's buffer end in CopyOut; the others return a wide string, which is
 * empty on failure as well as for empty input.
 */
#include "core/CoreTextConv.h"

#include <cstring>
#include <langinfo.h>
#include <optional>

#include "common/WideText.h"
#include "platform/TextConv.h"

namespace Tarnel {
namespace Core {
namespace {

std::string NarrowCharset()
{
    // The answer follows the process's current locale, so it can change after a setlocale call; it
    // is therefore asked for at every conversion.
    const char* codeset = nl_langinfo(CODESET);
    // The "C" locale reports ASCII; the product's narrow text is UTF-8 there.
    if (!codeset || !*codeset || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return "UTF-8";
    return codeset;
}

size_t CopyOut(const std::optional<std::string>& converted, char* buffer, size_t bufferSize)
{
    // The result must fit with its terminator: "abc" needs a buffer of 4 and returns 4, while a
    // buffer of 3 receives an empty string and the result is 0. Nothing is truncated. Text with an
    // embedded NUL is refused, since a reader of the buffer would see just its first part.
    if (!converted || converted->size() + 1 > bufferSize || converted->find('\0') != std::string::npos) {
        if (buffer && bufferSize > 0)
            buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, converted->c_str(), converted->size() + 1);
    return converted->size() + 1;
}

} // namespace

size_t WideToUtf8(const wchar_t* text, char* buffer, size_t bufferSize)
{
    if (!text)
        return CopyOut(std::nullopt, buffer, bufferSize);
    return CopyOut(qelwin::WideToUtf8(text), buffer, bufferSize);
}

size_t WideToAnsi(const wchar_t* text, char* buffer, size_t bufferSize)
{
    if (!text)
        return CopyOut(std::nullopt, buffer, bufferSize);
    std::optional<std::string> utf8 = qelwin::WideToUtf8(text);
    if (utf8)
        utf8 = qelwin::ConvertEncoding(*utf8, "UTF-8", NarrowCharset());
    return CopyOut(utf8, buffer, bufferSize);
}

std::wstring AnsiToWide(const char* text)
{
    if (!text || !*text)
        return std::wstring();
    std::optional<std::string> utf8 = qelwin::ConvertEncoding(text, NarrowCharset(), "UTF-8");
    if (!utf8)
        return std::wstring();
    return qelstd::Utf8ToWideUpToNul(*utf8);
}

void CodePageToUtf8(unsigned codePage, const char* text, int length, char* buffer, size_t bufferSize)
{
    // Null text leaves the buffer untouched, unlike in the functions above, which empty it.
    if (!text)
        return;
    // A negative length means the text ends at its NUL; otherwise exactly that many bytes are
    // taken.
    const std::string input = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
    // The size is dropped here, so a caller sees a failed conversion as an empty string in the
    // buffer.
    CopyOut(qelwin::CodePageToUtf8(input, codePage), buffer, bufferSize);
}

std::wstring Utf8ToWide(const char* text)
{
    if (!text)
        return std::wstring();
    return Utf8ToWideN(text, std::strlen(text));
}

std::wstring Utf8ToWideN(const char* bytes, size_t length)
{
    if (!bytes || length == 0)
        return std::wstring();
    return qelstd::Utf8ToWideUpToNul(std::string(bytes, length));
}

std::wstring CharsetToWide(const char* text, size_t length, const char* charset)
{
    if (!text || !*text || !charset)
        return std::wstring();
    // Length 0 means the text is NUL-terminated, not that it is empty.
    const size_t n = length == 0 ? std::strlen(text) : length;
    std::optional<std::string> utf8 = qelwin::ConvertEncoding(std::string(text, n), charset, "UTF-8");
    if (!utf8)
        return std::wstring();
    return qelstd::Utf8ToWideUpToNul(*utf8);
}

} // namespace Core
} // namespace Tarnel
