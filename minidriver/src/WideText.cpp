#include "WideText.h"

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
    return text != nullptr && WideText(text) == expected;
}

} // namespace TarnelMinidriver
