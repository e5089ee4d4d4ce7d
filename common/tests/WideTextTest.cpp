/*
 * Checks that UTF-8 converts to wide text up to the first NUL, and that malformed input yields an
 * empty string.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/WideText.h"

using qelstd::Utf8ToWideUpToNul;

TEST(WideText, Utf8UpToTheFirstNul)
{
    // Explicit lengths keep the NUL inside the input, where a plain literal would end.
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"Soubor", L"Soubor"},
        {"\xC5\xBD\xC3\xA1" "dost", L"\u017d\u00e1dost"},
        {std::string("ab\0cd", 5), L"ab"},
        {std::string("\0x", 2), L""},
        {"\xC3", L""},     // cut inside a character: no UTF-8
        {"a\xFF" "b", L""}, // never UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWideUpToNul(c.utf8), c.wide) << c.utf8;
}
