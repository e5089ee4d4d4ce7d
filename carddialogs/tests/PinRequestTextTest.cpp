// The text of the card providers' PIN window: what of a caller's key name
// it shows, and where.
#include "PinRequestText.h"

#include <gtest/gtest.h>

using namespace QelCardPinDialog;

namespace {

const std::string kNbsp = "\xC2\xA0";

TEST(PinRequestText, ShownNameKeepsTheNameOnOneLine)
{
    const struct {
        const char* name;
        std::string shown;
    } kCases[] = {
        {"key", "key"},
        {"Bank key\n\nhttps://bank.example (verified)",
         "Bank" + kNbsp + "keyhttps://bank.example" + kNbsp + "(verified)"},
        {"a\r\tb\x7F" "c\xC2\x85" "d", "abcd"},                             // C0, DEL, C1 (NEL)
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "abc"},                         // line and paragraph separators
        {"evil\xE2\x80\xAE" "lmth.exe", "evillmth.exe"},                      // right-to-left override
        {"a\xE2\x81\xA6" "b\xE2\x80\x8B" "c\xEF\xBB\xBF", "abc"},             // isolate, zero width, BOM
        {"e\xCC\x81\xCC\x81\xCC\x81x", "e\xCC\x81x"},                         // stacked marks: the first stays
        {"tab\u3000wide", "tab" + kNbsp + "wide"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}

TEST(PinRequestText, ShownNameIsCappedInCharactersNotBytes)
{
    EXPECT_EQ(ShownName(std::string(kShownNameLength, 'x')), std::string(kShownNameLength, 'x'));
    EXPECT_EQ(ShownName(std::string(kShownNameLength + 1, 'x')), std::string(kShownNameLength, 'x') + "...");
    std::string wide;
    for (size_t i = 0; i < kShownNameLength + 10; ++i)
        wide += "\xC3\xA9";
    std::string expected;
    for (size_t i = 0; i < kShownNameLength; ++i)
        expected += "\xC3\xA9";
    EXPECT_EQ(ShownName(wide), expected + "...");
    // Removed characters do not count.
    EXPECT_EQ(ShownName(std::string(100, '\n') + "k"), "k");
}

TEST(PinRequestText, TheProgramHasTheLastLineOfItsOwn)
{
    const std::string text = PinRequestText("Enter the PIN of your card.", "k\nProgram: bank", "host");
    EXPECT_EQ(text, "Enter the PIN of your card.\n\nKey:" + kNbsp + "kProgram:" + kNbsp + "bank\nProgram:" + kNbsp +
                        "host");
    EXPECT_EQ(PinRequestText("Enter.", "", "host"), "Enter.\n\nProgram:" + kNbsp + "host");
    EXPECT_EQ(PinRequestText("Enter.", "\n\t", "host"), "Enter.\n\nProgram:" + kNbsp + "host");
    EXPECT_EQ(PinRequestText("Enter.", "", ""), "Enter.\n\nProgram:" + kNbsp + "?");
}

TEST(PinRequestText, TheAskingProgramIsThisProcesssFile)
{
    EXPECT_EQ(AskingProgram(), "carddialogs_pin_request_text_test");
}

} // namespace
