#include "agent/AgentText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

using namespace QelREVOduroruVodu;

TEST(AgentText, Conversions)
{
    EXPECT_EQ(Utf8ToWide("\xc3\xa1"), L"\u00e1");
    EXPECT_EQ(Utf8ToWide("\xc3"), L"");             // cut sequence
    EXPECT_EQ(Utf8ToWide(nullptr), L"");
    EXPECT_EQ(Utf8ToWide("abc", 2), L"ab");
    EXPECT_EQ(StringToWide("\xe2\x82\xac"), L"\u20ac");
    EXPECT_EQ(WideToAscii(L"k\u00f3d"), "");
    EXPECT_EQ(WideToAscii(L"kod"), "kod");
    EXPECT_EQ(WideToUtf8(L"\u0800\uffff\U0001F600"), "\xe0\xa0\x80\xef\xbf\xbf\xf0\x9f\x98\x80");
    EXPECT_EQ(WideStringToNarrow(L"\u00e1", false), "\xc3\xa1");
    EXPECT_EQ(WideStringToNarrow(L"\u00e1", true), "");
    EXPECT_EQ(ReEncode("\xc3\xa1"), "\xc3\xa1");
    EXPECT_EQ(ReEncode("a\xff"), "");
}

TEST(AgentText, SplitTrimUpperQuote)
{
    EXPECT_EQ(SplitOnSemicolons(L"a;;b;"), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(SplitOnSemicolons(L""), std::vector<std::wstring>{});
    EXPECT_EQ(SplitOnBlanks(" x  y "), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(Trim(L"\t x y \n", L" \t\n"), L"x y");
    EXPECT_EQ(Trim(L"   ", L" "), L"");
    EXPECT_EQ(UpperCase(std::string("abc1")), "ABC1");
    EXPECT_EQ(UpperCase(std::wstring(L"abc")), L"ABC");
    EXPECT_EQ(Quote("a\"b"), "\"a\"b\"");
}

TEST(AgentText, FormattedValues)
{
    unsigned char zeros[32] = {};
    EXPECT_EQ(HexOf32Bytes(zeros), std::string(64, '0'));
    unsigned char counting[32];
    for (int i = 0; i < 32; ++i)
        counting[i] = static_cast<unsigned char>(i * 8);
    EXPECT_EQ(HexOf32Bytes(counting).substr(0, 8), "00081018");
    EXPECT_TRUE(std::regex_match(Today(), std::regex(R"(\d{4}-\d\d-\d\d)")));
    EXPECT_EQ(FolderOfPath("/usr/lib/agent/QelREVOduroruVodu"), "/usr/lib/agent/");
    EXPECT_EQ(FolderOfPath("QelREVOduroruVodu"), "");
    std::string text;
    errno = ENOENT;
    EXPECT_EQ(LastSystemError(text), ENOENT);
    EXPECT_FALSE(text.empty());
    errno = 0;
    EXPECT_EQ(LastSystemError(text), 0);
    EXPECT_EQ(text, "");
}
