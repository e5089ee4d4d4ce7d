#include "platform/TextConv.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(TextConv, Utf8WideRoundTrip)
{
    const std::string utf8 = "P\xC5\x99\xC3\xADli\xC5\xA1 \xF0\x9F\x94\x91";
    auto wide = Utf8ToWide(utf8);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), 8u);
    EXPECT_EQ((*wide)[1], L'\x0159');
    EXPECT_EQ(WideToUtf8(*wide), utf8);
}

TEST(TextConv, InvalidUtf8IsRefusedOrReplaced)
{
    EXPECT_FALSE(Utf8ToWide("a\xC3"));
    const struct {
        const char* utf8;
        const wchar_t* wide;
    } lossy[] = {
        {"a\xFF" "b", L"a\xFFFD" L"b"},
        {"\xC3(o", L"\xFFFD(o"},                    // a lead byte without its continuation
        {"\xE2\x82" "A", L"\xFFFD\xFFFD" L"A"},      // a sequence cut short
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},      // an encoded surrogate
        {"\xC3\xA1\xC3", L"\xE1\xFFFD"},             // cut at the end
    };
    for (const auto& c : lossy)
        EXPECT_EQ(Utf8ToWideLossy(c.utf8), std::wstring(c.wide)) << c.utf8;
}

TEST(TextConv, Utf16LeBytes)
{
    std::wstring text = L"A\x010D\x1F511";
    std::string bytes = WideToUtf16LeBytes(text);
    EXPECT_EQ(bytes, std::string("A\0\x0D\x01\x3D\xD8\x11\xDD", 8));
    EXPECT_EQ(Utf16LeBytesToWide(bytes), text);
    EXPECT_FALSE(Utf16LeBytesToWide(std::string("A", 1)));
}

TEST(TextConv, CodePages)
{
    struct Case { unsigned codePage; const char* name; };
    for (const Case& c : {Case{1250, "CP1250"}, Case{1252, "CP1252"}, Case{65001, "UTF-8"}, Case{0, ""}, Case{12345, ""}})
        EXPECT_EQ(CodePageName(c.codePage), c.name) << c.codePage;
    // "Příliš" in CP1250
    const std::string cp1250 = "P\xF8\xEDli\x9A";
    EXPECT_EQ(CodePageToUtf8(cp1250, 1250), std::string("P\xC5\x99\xC3\xADli\xC5\xA1"));
    EXPECT_EQ(Utf8ToCodePage("P\xC5\x99\xC3\xADli\xC5\xA1", 1250), cp1250);
    EXPECT_FALSE(Utf8ToCodePage("\xE2\x82\xAC\xF0\x9F\x94\x91", 1250));
}
