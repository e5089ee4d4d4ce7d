/*
 * Checks the conversion of text between narrow bytes in a named charset and wide strings, along
 * with the trimming, padding and hex helpers. The cases share no state. Malformed bytes, an
 * unknown charset and a character the target charset lacks are expected to give an empty string,
 * so a caller cannot tell them from empty input.
 */
#include "certmgr/TextConversions.h"

#include <gtest/gtest.h>

using namespace QelCertMgrc;

TEST(TextConversionsTest, NarrowToWide)
{
    EXPECT_EQ(MultiByte2WideChar(std::string("\xC5\xBE"), "UTF-8"), L"\u017E");
    EXPECT_EQ(MultiByte2WideChar(std::string("\xC5"), "UTF-8"), L"");
    // Five bytes go in, but the result ends at the embedded NUL.
    EXPECT_EQ(MultiByte2WideChar(std::string("ab\0cd", 5), "UTF-8"), L"ab");
    EXPECT_EQ(MultiByte2WideChar(static_cast<const char*>(nullptr), "UTF-8"), L"");
    EXPECT_EQ(MultiByte2WideChar(std::string("x"), "NO-SUCH-CHARSET"), L"");
    EXPECT_EQ(MultiByte2WideChar(std::string("\xE8"), "CP1250"), L"\u010D");
}

TEST(TextConversionsTest, WideToNarrow)
{
    EXPECT_EQ(WideChar2MultiByte(L"\u00E9", "UTF-8"), "\xC3\xA9");
    EXPECT_EQ(WideChar2MultiByte(L"", "UTF-8"), "");
    EXPECT_EQ(WideChar2MultiByte(nullptr, "UTF-8"), "");
    EXPECT_EQ(WideChar2MultiByte(L"\u4E2D", "ISO-8859-1"), "") << "no such character: empty";
}

TEST(TextConversionsTest, TrimPadAndHex)
{
    EXPECT_EQ(TrimRight("name   "), "name");
    EXPECT_EQ(TrimRight("    "), "");
    EXPECT_EQ(TrimRight("a\t "), "a\t");
    EXPECT_EQ(PadRight(std::string(40, 'x'), 32), std::string(32, 'x'));
    EXPECT_EQ(PadRight("", 32), std::string(32, ' '));
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    const unsigned char bytes[] = {0x00, 0x0F, 0xA0};
    EXPECT_EQ(ToHexString(bytes, 3), "000FA0");
    EXPECT_EQ(ToHexString(bytes, 0), "");
}

TEST(TextConversionsTest, FixedFields)
{
    unsigned char label[32];
    std::string name = "Tok\xC3\xA9n";
    std::fill(label, label + 32, ' ');
    // Six bytes for five characters, which leaves 26 blanks to trim.
    std::copy(name.begin(), name.end(), label);
    EXPECT_EQ(FixedFieldToWide(label, 32), L"Tok\u00E9n");
    std::fill(label, label + 32, ' ');
    EXPECT_EQ(FixedFieldToWide(label, 32), L"");
    label[0] = 'A';
    // A NUL ends the field, whatever follows it.
    label[1] = 0;
    label[2] = 'B';
    EXPECT_EQ(FixedFieldToWide(label, 32), L"A");
}
