// CardDlgTexts.json: loading, language sections, lookups with their fallback
// and placeholders.

#include "carddialogs/Texts.h"
#include "support/CaptureLogger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace QelCardDialogs;
namespace fs = std::filesystem;

namespace {

// Writes small texts files into a folder of the test's own, loads them and checks what the lookups
// return and log. The loaded document and the chosen language are state of the library, not of the
// fixture, so they last from one load to the next within a test. A lookup that fails returns its
// key and logs one line instead of throwing. This document serves most tests and also holds a
// number and an incomplete Czech section to provoke such failures.
const char* const FullEnglish = R"({
  "English": {
    "Cancel": "Cancel it", "Ok": "OK!",
    "CharacterNotAllowed": "Character {0} is not allowed",
    "EnterPin": "Enter the {0} on the reader",
    "PinLenOutOfRangeSameMinMax": "{0} must have {1} digits",
    "PinLenOutOfRangeDifferentMinMax": "{0} must have {1} to {2} digits",
    "PinsDontMatch": "The two {0} entries differ",
    "RequiredCharClassNotPresent": "Missing a required kind of character",
    "VerifyPin": "Repeat the {0}",
    "Swapped": "{1} of {0}",
    "Doubled": "keep {{0}} and {0}} as they are",
    "Opening": "{{0} opens",
    "Leading": "{00}+{0}",
    "Beyond": "{0} and {2}",
    "Number": 42
  },
  "Czech": { "Cancel": "Zrušit", "Ok": "OK" }
})";

class TextsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run in parallel out of each other's
        // files.
        folder = fs::temp_directory_path() /
                 ("carddialogs-texts-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        log = QelCardDialogsTest::CaptureLogger::Install();
    }
    void TearDown() override { fs::remove_all(folder); }

    bool Load(const std::string& content)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before LoadTexts opens the file. A second call in the same test replaces the content.
        std::ofstream(folder / "CardDlgTexts.json", std::ios::binary) << content;
        return LoadTexts(folder.string());
    }

    fs::path folder;
    QelCardDialogsTest::CaptureLogger* log = nullptr;
};

} // namespace

TEST_F(TextsFixture, EnglishAccessorsFillTheirPlaceholders)
{
    ASSERT_TRUE(Load(FullEnglish));
    // Comes after the load, because a load leaves the root current, where the sections are not
    // texts.
    SetLanguage(LanguageSection(0));
    EXPECT_EQ(CancelText(), "Cancel it");
    EXPECT_EQ(OkText(), "OK!");
    EXPECT_EQ(CharacterNotAllowedText("é"), "Character é is not allowed");
    EXPECT_EQ(EnterPinText("PIN"), "Enter the PIN on the reader");
    // Equal limits choose the template with one number, different ones the template with two: 4
    // and 4 give "4 digits", 4 and 8 give "4 to 8 digits".
    EXPECT_EQ(PinLenOutOfRangeText("PIN", 4, 4), "PIN must have 4 digits");
    EXPECT_EQ(PinLenOutOfRangeText("PUK", 4, 8), "PUK must have 4 to 8 digits");
    EXPECT_EQ(PinsDontMatchText("new PIN"), "The two new PIN entries differ");
    EXPECT_EQ(RequiredCharClassNotPresentText(), "Missing a required kind of character");
    EXPECT_EQ(VerifyPinText("PIN"), "Repeat the PIN");
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(TextsFixture, LookupsAndTheirFallbacks)
{
    struct Case {
        const char* name;
        const char* content;
        bool loads;
        int languageIndex;
        const char* key;
        const char* expected;
        bool logsFailure;
    };
    const std::string bom = "\xEF\xBB\xBF";
    // Kept in a named string because the table below stores only its c_str pointer.
    const std::string withBom = bom + R"({"English": {"Ok": "Fine"}})";
    // Index 0 is English, 1 Czech and 2 Slovak, which this document lacks; 7 lies outside and
    // means English.
    const Case cases[] = {
        {"plain English", FullEnglish, true, 0, "Ok", "OK!", false},
        {"Czech section", FullEnglish, true, 1, "Cancel", "Zrušit", false},
        {"index outside the table is English", FullEnglish, true, 7, "Cancel", "Cancel it", false},
        {"missing Slovak section falls back to the key", FullEnglish, true, 2, "Cancel", "Cancel", true},
        {"no fallback to another language", FullEnglish, true, 1, "VerifyPin", "VerifyPin", true},
        {"missing key", FullEnglish, true, 0, "NoSuchKey", "NoSuchKey", true},
        {"number instead of a string", FullEnglish, true, 0, "Number", "Number", true},
        {"byte-order mark", withBom.c_str(), true, 0, "Ok", "Fine", false},
        {"root not an object", R"(["English"])", false, 0, "Ok", "Ok", true},
        {"malformed", R"({"English": {"Ok": "Fine")", false, 0, "Ok", "Ok", true},
        {"comments are not JSON", "{ // note\n \"English\": {\"Ok\": \"Fine\"}}", false, 0, "Ok", "Ok", true},
        {"empty file", "", false, 0, "Ok", "Ok", true},
        {"section not an object", R"({"English": "Ok"})", true, 0, "Ok", "Ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a document without the key.
        ASSERT_TRUE(Load(R"({"English": {}})"));
        // A section of the wrong type still loads, and only the lookup fails; a root of the wrong
        // type already fails the load.
        EXPECT_EQ(Load(c.content), c.loads);
        if (c.loads)
            SetLanguage(LanguageSection(c.languageIndex));
        // Drops whatever the two loads logged, so that the single line expected below can only
        // come from Translate.
        log->Clear();
        EXPECT_EQ(Translate(c.key), c.expected);
        const auto lines = log->Lines();
        if (c.logsFailure) {
            ASSERT_EQ(lines.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the reason after it is left open.
            EXPECT_EQ(lines[0].rfind("2 Caught exception in translation: ", 0), 0u) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(TextsFixture, PlaceholderRules)
{
    // Each template is the three-argument length text, filled with the
    // label "a", 4 and 8.
    struct Case {
        const char* text;
        const char* expected;
    };
    // The digits are read as a number, so {00} means {0}. An index past the last argument, even
    // one too large for an integer, leaves the text as it is. A second closing brace also keeps a
    // placeholder from being filled, while a second opening brace is just a character before it:
    // "{{0} opens" gives "{a opens".
    const Case cases[] = {
        {"{1} of {0}", "4 of a"},
        {"no placeholder at all", "no placeholder at all"},
        {"keep {{0}} and {0}} as they are", "keep {{0}} and {0}} as they are"},
        {"{{0} opens", "{a opens"},
        {"{00}+{2}", "a+8"},
        {"{0}{0}{1}", "aa4"},
        {"{0} and {3}", "a and {3}"},
        {"{99999999999999999999999}", "{99999999999999999999999}"},
        {"{-1} {x} {}", "{-1} {x} {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Nested lists whose first element is a string become JSON objects, and dump escapes the
        // template where needed.
        nlohmann::json document = {{"English", {{"PinLenOutOfRangeDifferentMinMax", c.text}}}};
        ASSERT_TRUE(Load(document.dump()));
        EXPECT_EQ(PinLenOutOfRangeText("a", 4, 8), c.expected);
    }
}

TEST_F(TextsFixture, NoFileMeansEveryLookupGivesItsKey)
{
    EXPECT_FALSE(LoadTexts((folder / "missing").string()));
    EXPECT_EQ(CancelText(), "Cancel");
    // The key comes back bare, without the label. The length text still picks its key by the
    // limits, so 4 and 4 name the one for equal limits.
    EXPECT_EQ(PinsDontMatchText("whatever label"), "PinsDontMatch");
    EXPECT_EQ(PinLenOutOfRangeText("PIN", 4, 4), "PinLenOutOfRangeSameMinMax");
}

TEST_F(TextsFixture, FailedReloadKeepsTheDocument)
{
    ASSERT_TRUE(Load(FullEnglish));
    EXPECT_FALSE(Load("{ broken"));
    // The root is current now: sections are not texts.
    EXPECT_EQ(Translate("Cancel"), "Cancel");
    // Only the first document has this section, so finding its text proves that the broken file
    // replaced nothing.
    SetLanguage("Czech");
    EXPECT_EQ(Translate("Cancel"), "Zrušit");
}

TEST_F(TextsFixture, OversizedOrDeepFilesAreRefused)
{
    ASSERT_TRUE(Load(FullEnglish));
    // The brackets are balanced and the file is valid JSON, so only its depth of 100 arrays can be
    // the reason for the refusal.
    std::string deep = R"({"English": {"Ok": "deep"}, "x": )";
    for (int i = 0; i < 100; ++i)
        deep += "[";
    for (int i = 0; i < 100; ++i)
        deep += "]";
    deep += "}";
    EXPECT_FALSE(Load(deep));
    // Valid JSON as well, with a single text of 5 MiB, so here only the size is at fault.
    std::string large = R"({"English": {"Ok": ")" + std::string(5 * 1024 * 1024, 'x') + "\"}}";
    EXPECT_FALSE(Load(large));
    // Still the first document.
    SetLanguage("English");
    // Had either file been taken, this would be "deep" or the long run of x.
    EXPECT_EQ(OkText(), "OK!");
}
