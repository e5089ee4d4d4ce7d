// The one Base64 codec under the system's Base64 classes: each rule set as
// its class uses it.
#include "platform/Base64Codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Rules = qelwin::Base64DecodeRules;

// Sets every field by name. shortAtPadding is Decode unless given: the table expects kStrict to
// turn "QUI=" into "AB", yet to refuse "QUJDQQ", whose short group has no padding.
Rules Make(Rules::Other other, const char* blanks, Rules::Padding padding, Rules::ShortGroup atEnd,
           Rules::ShortGroup atPadding = Rules::ShortGroup::Decode)
{
    Rules rules;
    rules.other = other;
    rules.blanks = blanks;
    rules.padding = padding;
    rules.shortAtEnd = atEnd;
    rules.shortAtPadding = atPadding;
    return rules;
}

const Rules kStrict = Make(Rules::Other::Refuse, " \t\r\n", Rules::Padding::Strict, Rules::ShortGroup::Refuse);
const Rules kSkipEndsAtPad =
    Make(Rules::Other::Skip, nullptr, Rules::Padding::Ends, Rules::ShortGroup::Refuse, Rules::ShortGroup::Decode);
// Padding is just another character here, so the first '=' stops the decoding as a blank does:
// "QQ==" gives "A" from the two characters before it.
const Rules kStopAtOther = Make(Rules::Other::Stop, nullptr, Rules::Padding::AsOther, Rules::ShortGroup::Decode);
const Rules kPadInGroup = Make(Rules::Other::Skip, nullptr, Rules::Padding::InGroup, Rules::ShortGroup::Drop);

struct DecodeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const Rules* rules;
    std::string text;
    // When false, bytes is not looked at: the test ends once the refusal is seen.
    bool ok;
    std::string bytes;
};

class Base64DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTable, DecodesAsItsRulesSay)
{
    const DecodeCase& c = GetParam();
    bool ok = false;
    // A null buffer of size 0 asks for the decoded length alone; the second call then fills a
    // string of exactly that size and must report the same length.
    const size_t size = qelwin::Base64Decode(c.text.data(), c.text.size(), *c.rules, nullptr, 0, ok);
    ASSERT_EQ(c.ok, ok);
    if (!c.ok)
        return;
    std::string out(size, '\0');
    EXPECT_EQ(size, qelwin::Base64Decode(c.text.data(), c.text.size(), *c.rules,
                                         reinterpret_cast<uint8_t*>(&out[0]), out.size(), ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(c.bytes, out);
    // A buffer one byte short is filled as far as it goes, the size still whole.
    if (size > 0) {
        // For "QUJD" the size is 3, so a two-byte buffer must receive "AB" while the call still
        // returns 3.
        std::string shorter(size - 1, '\0');
        EXPECT_EQ(size, qelwin::Base64Decode(c.text.data(), c.text.size(), *c.rules,
                                             reinterpret_cast<uint8_t*>(&shorter[0]), shorter.size(), ok));
        EXPECT_EQ(c.bytes.substr(0, size - 1), shorter);
    }
}

// "QUJDQ" tells the rule sets apart: kSkipEndsAtPad refuses it, while kStopAtOther drops the
// left-over character, whose 6 bits cannot make a byte. The NUL case passes its length, as a
// string made from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Rules, Base64DecodeTable,
    ::testing::Values(
        DecodeCase{"StrictWhole", &kStrict, "QUJD", true, "ABC"},
        DecodeCase{"StrictPadding", &kStrict, "QUI=\r\nQQ==", false, ""},
        DecodeCase{"StrictPaddingAtEnd", &kStrict, "QUJD\r\n QQ==", true, "ABCA"},
        DecodeCase{"StrictOnePad", &kStrict, "QUI=", true, "AB"},
        DecodeCase{"StrictThreePads", &kStrict, "QQ===", false, ""},
        DecodeCase{"StrictShortGroup", &kStrict, "QUJDQQ", false, ""},
        DecodeCase{"StrictOtherCharacter", &kStrict, "QU*D", false, ""},
        DecodeCase{"StrictNul", &kStrict, std::string("QU\0D", 4), false, ""},
        DecodeCase{"StrictEmpty", &kStrict, "", true, ""},
        DecodeCase{"SkipAnything", &kSkipEndsAtPad, "Q*U-J D", true, "ABC"},
        DecodeCase{"SkipEndsAtPad", &kSkipEndsAtPad, "QUJDQQ=junk", true, "ABCA"},
        DecodeCase{"SkipShortWithoutPad", &kSkipEndsAtPad, "QUJDQ", false, ""},
        DecodeCase{"StopAtBlank", &kStopAtOther, "QUJD QUJD", true, "ABC"},
        DecodeCase{"StopShortGroup", &kStopAtOther, "QUJDQUI", true, "ABCAB"},
        DecodeCase{"StopAtPad", &kStopAtOther, "QQ==", true, "A"},
        DecodeCase{"StopOneCharacterDropped", &kStopAtOther, "QUJDQ", true, "ABC"},
        DecodeCase{"InGroupPadEnds", &kPadInGroup, "QUJDQQ==QUJD", true, "ABCA"},
        DecodeCase{"InGroupThirdPad", &kPadInGroup, "QQ=A", true, "A"},
        DecodeCase{"InGroupOpeningPad", &kPadInGroup, "=QUJ", false, ""},
        DecodeCase{"InGroupShortDropped", &kPadInGroup, "QUJDQU", true, "ABC"},
        DecodeCase{"InGroupSkips", &kPadInGroup, "QU\r\nJD", true, "ABC"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The 43 bytes encode to 60 characters, 14 whole groups and a padded one. A length of 14 is no
// multiple of four, so the line runs on to 16. With 60 the text ends just where the line does and
// gets one line end, not two.
TEST(Base64Encode, LinesEndAfterTheGroupThatReachesTheirLength)
{
    const std::string bytes = "The quick brown fox jumps over the lazy dog";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    struct {
        size_t lineLength;
        const char* lineEnd;
        bool endLastLine;
        std::string text;
    } cases[] = {
        {0, "\n", false, "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw=="},
        {16, "\r\n", false, "VGhlIHF1aWNrIGJy\r\nb3duIGZveCBqdW1w\r\ncyBvdmVyIHRoZSBs\r\nYXp5IGRvZw=="},
        {16, "\n", true, "VGhlIHF1aWNrIGJy\nb3duIGZveCBqdW1w\ncyBvdmVyIHRoZSBs\nYXp5IGRvZw==\n"},
        {14, "|", false, "VGhlIHF1aWNrIGJy|b3duIGZveCBqdW1w|cyBvdmVyIHRoZSBs|YXp5IGRvZw=="},
        {60, "\n", true, "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw==\n"},
    };
    for (const auto& c : cases) {
        qelwin::Base64EncodeRules rules;
        rules.lineLength = c.lineLength;
        rules.lineEnd = c.lineEnd;
        rules.endLastLine = c.endLastLine;
        // Text already in the string must stay, since encoding appends; Base64EncodedLength counts
        // only what is added.
        std::string out = "prefix:";
        qelwin::Base64Encode(data, bytes.size(), rules, out);
        EXPECT_EQ("prefix:" + c.text, out) << c.lineLength;
        EXPECT_EQ(c.text.size(), qelwin::Base64EncodedLength(bytes.size(), rules)) << c.lineLength;
    }
    std::string empty;
    qelwin::Base64Encode(nullptr, 0, qelwin::Base64EncodeRules(), empty);
    EXPECT_EQ("", empty);
}

} // namespace
