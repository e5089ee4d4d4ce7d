// The text of the card drivers' PIN windows: what of a caller's key name
// they show, and where.
#include "carddialogs/PinRequestText.h"

#include <gtest/gtest.h>

using namespace QelCardDialogs;

namespace {

// Checks the text of a PIN window from the inside out: first how ShownName cleans and caps a
// caller's key name, then how PinRequestText joins prompt, key and program, and last where the
// program's name comes from. The cleaned name can hold no line break and no ordinary space, so it
// cannot imitate the program line that ends the text.
const std::string kNbsp = "\xC2\xA0";

std::string Repeated(const std::string& text, size_t times)
{
    std::string repeated;
    for (size_t i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

TEST(PinRequestText, ShownNameKeepsLettersDigitsPunctuationAndSingleSpaces)
{
    // Some literals are split in two because a hexadecimal escape takes every hex digit that
    // follows: "\x7F" "c" written as one would be a single, too large escape. Spaces are merged
    // after the removals, so a space, a removed character and another space leave one no-break
    // space, not two.
    const struct {
        const char* why;
        std::string name;
        std::string shown;
    } kCases[] = {
        {"plain", "key", "key"},
        {"line breaks", "Bank key\n\nhttps://bank.example (verified)",
         "Bank" + kNbsp + "keyhttps://bank.example" + kNbsp + "(verified)"},
        {"C0, DEL, C1 (NEL)", "a\r\tb\x7F" "c\xC2\x85" "d", "abcd"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "abc"},
        {"right-to-left override", "evil\xE2\x80\xAE" "lmth.exe", "evillmth.exe"},
        {"isolate, zero width, BOM", "a\xE2\x81\xA6" "b\xE2\x80\x8B" "c\xEF\xBB\xBF", "abc"},
        {"accents compose, the rest of the stack goes", "e\xCC\x81\xCC\x81\xCC\x81x", "\xC3\xA9x"},
        {"Hebrew cantillation", "a\xD6\x91\xD6\x91\xD6\x91" "b", "ab"},
        {"Thai tone mark", "\xE0\xB8\x81\xE0\xB9\x89\xE0\xB9\x89", "\xE0\xB8\x81"},
        {"tag characters", "k\xF3\xA0\x80\x81\xF3\xA0\x81\x81y", "ky"},
        {"variation selectors", "k\xEF\xB8\x8F\xF3\xA0\x84\x80y", "ky"},
        {"soft hyphen, grapheme joiner", "k\xC2\xAD\xCD\x8Fy", "ky"},
        {"Hangul fillers look like spaces", "k\xE3\x85\xA4\xE1\x85\x9Fy", "ky"},
        {"symbols beyond Latin-1's", "a+b=c $5 n\xC2\xB0\xE2\x9C\x85\xF0\x9F\x94\x92\xE2\x95\x94ok",
         "a+b=c" + kNbsp + "$5" + kNbsp + "n\xC2\xB0ok"},
        {"a run of spaces is one", "key" + std::string(40, ' ') + "Program: chromium",
         "key" + kNbsp + "Program:" + kNbsp + "chromium"},
        {"a run of no-break spaces is one", "key" + Repeated(kNbsp, 40) + "Program:" + kNbsp + "chromium",
         "key" + kNbsp + "Program:" + kNbsp + "chromium"},
        {"a run of every other space separator is one",
         "key" + Repeated("\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85"
                          "\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A\xE2\x80\xAF"
                          "\xE2\x81\x9F\xE3\x80\x80\xE1\x9A\x80",
                          10) +
             "Program: chromium",
         "key" + kNbsp + "Program:" + kNbsp + "chromium"},
        {"no-break spaces between removed characters", "key" + Repeated(kNbsp + "\xE2\x80\x8B\xE2\x80\xAE", 20) + "x",
         "key" + kNbsp + "x"},
        {"wide and unbreakable spaces", "tab\xE3\x80\x80\xC2\xA0 \xE2\x80\x83wide", "tab" + kNbsp + "wide"},
        {"spaces around removed characters", "a \xE2\x80\x8B b", "a" + kNbsp + "b"},
        {"no leading or trailing space", "  \xC2\xA0key\xE2\x80\x83 ", "key"},
        {"bytes that are not UTF-8", "k\xFF\xC3y", "ky"},
        {"letters and digits of other scripts", "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xD9\xA3",
         "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87" + kNbsp + "\xD9\xA3"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ShownName(c.name), c.shown) << c.why;
}

TEST(PinRequestText, ShownNameIsCappedInCharactersNotBytes)
{
    // A name of exactly the limit stays whole; one character more is cut to the limit and gets
    // three dots, which come on top of it.
    EXPECT_EQ(ShownName(std::string(kShownNameLength, 'x')), std::string(kShownNameLength, 'x'));
    EXPECT_EQ(ShownName(std::string(kShownNameLength + 1, 'x')), std::string(kShownNameLength, 'x') + "...");
    std::string wide;
    // Each of these letters takes two bytes, so a cap counted in bytes would cut the name at half
    // the length.
    for (size_t i = 0; i < kShownNameLength + 10; ++i)
        wide += "\xC3\xA9";
    std::string expected;
    for (size_t i = 0; i < kShownNameLength; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(ShownName(wide), expected + "...");
    // Removed characters and a run of spaces do not count.
    EXPECT_EQ(ShownName(std::string(100, '\n') + "k"), "k");
    // The 200 spaces count as one: limit - 2 letters, one space and "y" make exactly the limit, so
    // nothing is cut.
    EXPECT_EQ(ShownName(std::string(kShownNameLength - 2, 'x') + std::string(200, ' ') + "y"),
              std::string(kShownNameLength - 2, 'x') + kNbsp + "y");
    // Limit - 1 letters, a space and "y" are one too many. The cut would fall right after the
    // space, which is dropped, so the dots follow the last letter.
    EXPECT_EQ(ShownName(std::string(kShownNameLength - 1, 'x') + " y"), std::string(kShownNameLength - 1, 'x') + "...");
}

TEST(PinRequestText, TheProgramHasTheLastLineOfItsOwn)
{
    // The key name tries to add a program line of its own. Its line break is removed, so
    // "kProgram: bank" stays on the key's line and the real program follows below.
    const std::string text = PinRequestText("Enter the PIN of your card.", "k\nProgram: bank", "host");
    EXPECT_EQ(text, "Enter the PIN of your card.\n\nKey:" + kNbsp + "kProgram:" + kNbsp + "bank\nProgram:" + kNbsp +
                        "host");
    // Without a key name the key line is left out. The next case shows that this is decided after
    // cleaning, since a line break and a tab leave nothing, and the last that an unknown program
    // becomes a question mark.
    EXPECT_EQ(PinRequestText("Enter.", "", "host"), "Enter.\n\nProgram:" + kNbsp + "host");
    EXPECT_EQ(PinRequestText("Enter.", "\n\t", "host"), "Enter.\n\nProgram:" + kNbsp + "host");
    EXPECT_EQ(PinRequestText("Enter.", "", ""), "Enter.\n\nProgram:" + kNbsp + "?");
}

TEST(PinRequestText, TheAskingProgramIsThisProcesssFile)
{
    // Ties the test to the name of its executable: renaming the build target means changing this
    // string.
    EXPECT_EQ(AskingProgram(), "carddialogs_pin_request_text_test");
}

} // namespace
