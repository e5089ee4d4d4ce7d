// The text routines.
#include <gtest/gtest.h>

#include "signer/TUtil.h"

TEST(SignerUtilText, SplitAndAffixes) {
    // Split appends, so a piece already in the vector stays in front.
    std::vector<std::string> pieces = {"kept"};
    // The flag true drops the empty piece after the last separator; the empty one between two
    // separators is kept either way.
    EXPECT_TRUE(TUtil::Split("a;;b;", ";", pieces, true));
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "", "b"}));
    pieces.clear();
    EXPECT_TRUE(TUtil::Split("a;;b;", ";", pieces, false));
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b", ""}));
    // An empty text is refused and leaves the four earlier pieces alone.
    EXPECT_FALSE(TUtil::Split("", ";", pieces, false));
    EXPECT_EQ(pieces.size(), 4u);
    // Unlike Split, SplitNames drops empty pieces wherever they stand.
    EXPECT_EQ(TUtil::SplitNames(u"|a.pdf||b c.pdf|"), (std::vector<std::u16string>{u"a.pdf", u"b c.pdf"}));
    EXPECT_TRUE(TUtil::SplitNames(u"").empty());
    EXPECT_TRUE(TUtil::SplitNames(u"||").empty());
    EXPECT_FALSE(TUtil::StartsWith("xab", "ab"));
    EXPECT_TRUE(TUtil::StartsWith("abc", ""));
    EXPECT_TRUE(TUtil::EndsWith("abcbc", "bc"));
    EXPECT_FALSE(TUtil::EndsWith("bcx", "bc"));
    long end = 0;
    // With true the last match is found, at 4 rather than 1; end is the offset just behind it, 4 +
    // 2 = 6.
    EXPECT_EQ(TUtil::FindText("abcabc", "bc", &end, true), 4);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(TUtil::FindText("abc", "x", &end, false), -1);
    EXPECT_EQ(end, -1);
    // An empty search text is never a match here, and the end pointer may be null.
    EXPECT_EQ(TUtil::FindText("abc", "", nullptr, false), -1);
}

TEST(SignerUtilText, EditsAndNumbers) {
    std::string pem = "-----BEGIN CERTIFICATE-----\r\nQUJD\r\n-----END CERTIFICATE-----\r\n";
    for (const char* part : {"-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----", "\r", "\n"})
        TUtil::RemoveAll(pem, part);
    EXPECT_EQ(pem, "QUJD");
    std::string text = "aXa";
    // The replacement contains the searched text; the search goes on behind what was inserted, or
    // it would never end.
    TUtil::ReplaceAll(text, "a", "aa");
    EXPECT_EQ(text, "aaXaa");
    text = "  x  ";
    TUtil::Trim(text, " ");
    EXPECT_EQ(text, "x");
    text = "   ";
    TUtil::TrimLeft(text, " ");
    EXPECT_EQ(text, "");
    text = "a> b> c";
    TUtil::CutThroughFirst(text, "> ");
    EXPECT_EQ(text, "b> c");
    TUtil::CutFromLast(text, ">");
    EXPECT_EQ(text, "b");
    EXPECT_EQ(TUtil::HexToInt("0x1F"), 31);
    // Nine digits overflow the 32 bits, and the leading 1 is lost.
    EXPECT_EQ(TUtil::HexToInt("123456789"), 0x23456789);
    std::vector<uint8_t> bytes;
    // An odd last digit becomes a byte of its own, 0x01.
    EXPECT_EQ(TUtil::HexToBytes("0aFf1", bytes), 3u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0xFF, 0x01}));
    // Two empty arrays do not count as equal.
    EXPECT_FALSE(TUtil::BytesEqual({}, {}));
    EXPECT_TRUE(TUtil::BytesEqual({1}, {1}));
    EXPECT_FALSE(TUtil::BytesEqual({1}, {1, 2}));
    EXPECT_EQ(TUtil::CompareNoCase("abc", "ABC"), 0);
    uint64_t fileTime = 0;
    ASSERT_TRUE(TUtil::UtcTextToFileTime("2020-10-26T11:39:50Z", fileTime));
    EXPECT_EQ(TUtil::FileTimeToString(fileTime), "20201026113950");
}
