/*
 * Feeds literal wide strings, bytes and code units to the conversion functions and compares the
 * exact results, including those for null, empty, cut-off and malformed input. Wide literals such
 * as L"\x1F600" stand for one element per code point, so the expectations need a wchar_t of 32
 * bits. The tests share no state and can run in any order.
 */
#include "pdfcore/TextConversions.h"

#include <gtest/gtest.h>

#include <utf8cpp/utf8.h>

using namespace QelPDFCoreLib;

namespace {

TEST(TextConversions, ByteStringTakesLowBytesUpToNul)
{
    // Only the low byte of each element survives: 0x0141 & 0xFF = 0x41. No code page takes part.
    EXPECT_EQ(WideToByteString(L"\x0141"), PDFBytes{0x41});
    // The explicit length 3 puts the NUL inside the wstring; built from the bare literal, the
    // string would already end at 'a' and prove nothing.
    EXPECT_EQ(WideToByteString(std::wstring(L"a\0b", 3)), PDFBytes{'a'});
    EXPECT_EQ(WideToByteString(L"<</A 1>>"), (PDFBytes{'<', '<', '/', 'A', ' ', '1', '>', '>'}));
    EXPECT_TRUE(WideToByteString(L"").empty());
}

TEST(TextConversions, CodePages)
{
    EXPECT_EQ(MultiByteToWide("abc", 0, CP_UTF8_PAGE), L"");
    EXPECT_EQ(MultiByteToWide(nullptr, 3, CP_UTF8_PAGE), L"");
    EXPECT_EQ(StringToWide("", CP_US_ASCII), L"");
    // The literals are split before "d" because a hex escape swallows every hex digit that follows
    // it.
    EXPECT_EQ(StringToWide("\xC5\x81\xC3\xB3" "d\xC5\xBA", CP_UTF8_PAGE), L"\x0141\x00F3" L"d\x017A");
    EXPECT_EQ(StringToWide("plain", CP_US_ASCII), L"plain");
    EXPECT_EQ(StringToWide("plain", CP_ANSI), L"plain");
    EXPECT_EQ(AnsiToWide("plain"), L"plain");
    EXPECT_EQ(AnsiToWide(nullptr), L"");
    EXPECT_EQ(StringToWide("a\xE9", CP_US_ASCII), L"a\xFFFD") << "what US-ASCII cannot hold is replaced";
    EXPECT_EQ(StringToWide("a\xFF" "b", CP_UTF8_PAGE), L"a\xFFFD" L"b");

    const std::wstring ascii = L"Hello, PDF";
    EXPECT_EQ(WideToMultiByte(ascii.c_str(), ascii.size(), CP_US_ASCII), "Hello, PDF");
    // Towards bytes the replacement is '?', while towards wide text it is U+FFFD.
    EXPECT_EQ(WideToMultiByte(L"a\x00E9" L"b", 3, CP_US_ASCII), "a?b");
    EXPECT_EQ(WideToMultiByte(L"\x0141", 1, CP_UTF8_PAGE), "\xC5\x81");
    EXPECT_EQ(WideToMultiByte(nullptr, 4, CP_UTF8_PAGE), "");
    EXPECT_EQ(WideToMultiByte(L"abc", 0, CP_UTF8_PAGE), "");
}

TEST(TextConversions, Utf16)
{
    EXPECT_EQ(WideToUtf16(L"A", true), (std::vector<uint16_t>{0xFEFF, 0x0041}));
    // 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give 0xD83D, its lower ten bits 0x200
    // give 0xDE00.
    EXPECT_EQ(WideToUtf16(L"\x1F600", false), (std::vector<uint16_t>{0xD83D, 0xDE00}));
    EXPECT_EQ(WideToUtf16(std::wstring(L"a\0b", 3), false), (std::vector<uint16_t>{'a'}));
    EXPECT_EQ(Utf16ToWide({0xD83D, 0xDE00, 0x41}), L"\x1F600" L"A");
    EXPECT_EQ(Utf16ToWide({}), L"");
    try {
        Utf16ToWide({0xD800, 0x0041});
        FAIL() << "an unpaired surrogate must throw";
    } catch (const utf8::invalid_utf16& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-16");
    }
}

TEST(TextConversions, Utf32)
{
    EXPECT_EQ(WideToUtf32(L"A", false), (std::vector<uint32_t>{0x41}));
    EXPECT_EQ(WideToUtf32(L"A", true), (std::vector<uint32_t>{0xFEFF, 0x41}));
    EXPECT_EQ(Utf32ToWide({0x41, 0x1F600}), L"A\x1F600");
    // One past the last code point 0x10FFFF, then both ends of the surrogate range.
    for (uint32_t bad : {0x110000u, 0xD800u, 0xDFFFu}) {
        try {
            Utf32ToWide({bad});
            FAIL() << bad;
        } catch (const utf8::invalid_code_point& e) {
            EXPECT_STREQ(e.what(), "Invalid code point");
        }
    }
}

TEST(TextConversions, Utf8Bytes)
{
    EXPECT_EQ(WideToUtf8Bytes(L"\x00E9"), (PDFBytes{0xC3, 0xA9}));
    EXPECT_TRUE(WideToUtf8Bytes(L"").empty());
    EXPECT_EQ(WideToUtf8Bytes(std::wstring(L"x\0y", 3)), PDFBytes{'x'});
}

} // namespace
