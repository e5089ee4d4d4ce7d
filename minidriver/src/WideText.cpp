/*
 * Copies UTF-16 text from raw pointers into owned strings for comparing, logging and parsing.
 * WideText trusts the terminator to exist, while WideTextWithin is bounded by a byte count.
 */
#include "WideText.h"

#include "platform/TextConv.h"

namespace TarnelMinidriver {

std::u16string WideText(const qelwin::WCHAR* text)
{
    std::u16string value;
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i)
        value += text[i];
    return value;
}

bool WideEquals(const qelwin::WCHAR* text, const char16_t* expected)
{
    // Null equals nothing, not even an empty `expected`, although WideText turns null into an
    // empty text.
    return text != nullptr && WideText(text) == expected;
}

std::string WideTextForLog(const qelwin::WCHAR* text)
{
    if (text == nullptr)
        return "<NULL>";
    std::u16string value;
    // At most 1024 units reach the log line; a longer text is cut without a mark.
    for (size_t i = 0; text[i] != 0 && i < 1024; ++i)
        value += text[i];
    const auto wide = qelwin::Utf16ToWide(value);
    return wide ? qelwin::WideToUtf8Lossy(*wide) : "<conversion error>";
}

std::optional<std::u16string> WideTextWithin(const uint8_t* data, size_t length)
{
    std::u16string value;
    // Joining single bytes needs no alignment, and an odd last byte is ignored. Bytes 41 00 00 00
    // give "A"; with length 2 the terminator is out of reach and the result is nothing.
    for (size_t i = 0; data != nullptr && i + 1 < length; i += 2) {
        const auto c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0)
            return value;
        value += c;
    }
    return std::nullopt;
}

} // namespace TarnelMinidriver
