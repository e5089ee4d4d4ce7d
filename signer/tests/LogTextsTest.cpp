// The in-memory log and the language texts.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "TResourceTable.h"
#include "platform/TextConv.h"
#include "signer/TLog.h"
#include "signer/TResource.h"

namespace {

// Asks for the instance on each call, so after a release it reads the new log and not the one
// dropped before.
std::vector<std::string> Records() {
    std::vector<std::string> out;
    TLog::GetInstance()->GetRecords(out);
    return out;
}

} // namespace

// The level is a set of bits: a record is kept when its own bit is in the mask. Mask 9 is 8 + 1,
// so levels 1 and 8 stay while 2 and 4 are dropped.
TEST(SignerLog, MaskDecidesWhatIsRecorded) {
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> kept;
    };
    const Case cases[] = {{0, {}}, {8, {8}}, {9, {1, 8}}, {0xFF, {1, 2, 4, 8}}};
    for (const Case& c : cases) {
        // Starts each case with an empty log; otherwise records of the previous mask would be
        // counted again.
        TLog::ReleaseInstance();
        TLog::GetInstance()->SetLevel(c.mask);
        for (uint32_t level : {1u, 2u, 4u, 8u})
            TLog::Write(level, "line %u", level);
        std::vector<std::string> records = Records();
        ASSERT_EQ(records.size(), c.kept.size()) << "mask " << c.mask;
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_NE(records[i].find("line " + std::to_string(c.kept[i])), std::string::npos);
    }
}

TEST(SignerLog, RecordFormatAndLevelNames) {
    TLog::ReleaseInstance();
    TLog::GetInstance()->SetLevel(0xFF);
    // Level 3 shares bits with the mask and is recorded, but it is none of the four single levels,
    // so it is labelled UNKN.
    const std::pair<uint32_t, const char*> levels[] = {{1, "ERR "}, {2, "WARN"}, {4, "MSG "}, {8, "DBG "}, {3, "UNKN"}};
    for (auto [level, name] : levels)
        TLog::Write(level, "%s-%d", "text", 7);
    // A null format returns 0 and adds nothing, which is why five records are expected below and
    // not six.
    EXPECT_EQ(TLog::Write(1, nullptr), 0);
    const std::regex pattern(R"(^<\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3}> (ERR |WARN|MSG |DBG |UNKN) text-7\n$)");
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_TRUE(std::regex_match(records[i], pattern)) << records[i];
        // The level name starts at 26: "<" 1, date 10, space 1, time with milliseconds 12, ">" 1
        // and space 1.
        EXPECT_EQ(records[i].substr(26, 4), levels[i].second);
    }
    std::vector<std::string> errors;
    // This overload filters by mask while reading: 1, 2 and 3 have a bit in common with 3, but 4
    // and 8 have none.
    TLog::GetInstance()->GetRecords(3, errors);
    EXPECT_EQ(errors.size(), 3u); // ERR, WARN and UNKN (3)
}

TEST(SignerLog, LongTextIsCutAndTrimKeepsNewest) {
    TLog::ReleaseInstance();
    auto log = TLog::GetInstance();
    log->SetLevel(1);
    EXPECT_TRUE(log->Trim(0, 0));
    TLog::Write(1, "%s", std::string(20000, 'a').c_str());
    TLog::Write(1, "second");
    // 26 characters up to the level name, 5 for the name and its space, 8191 of the 20000 letters,
    // and the newline, which is kept although the text is cut.
    EXPECT_EQ(Records()[0].size(), 26u + 5u + 8191u + 1u);
    EXPECT_TRUE(log->Trim(0, 1));
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_NE(Records()[0].find("second"), std::string::npos);
}

// Write may run just as the instance is released, so it has to keep the log it uses alive until it
// is done. The test has no check for this inside the loops; a crash or hang would be the failure.
TEST(SignerLog, ReleasedWhileAnotherThreadWrites) {
    TLog::GetInstance()->SetLevel(0xFF);
    std::thread writer([] {
        for (int i = 0; i < 2000; ++i)
            TLog::Write(8, "trace %d", i);
    });
    for (int i = 0; i < 200; ++i) {
        TLog::ReleaseInstance();
        // Each new log starts with level 0, so without this the writer's lines would be dropped
        // and little would be exercised.
        TLog::GetInstance()->SetLevel(0xFF);
    }
    // The writer must have ended before the last release, so that the final check looks at a log
    // nobody else uses.
    writer.join();
    TLog::ReleaseInstance();
    EXPECT_EQ(TLog::GetInstance()->GetLevel(), 0u); // a fresh log starts masked out
}

TEST(SignerTexts, ErrorTextsInEnglish) {
    TResource texts;
    ASSERT_TRUE(texts.SetLanguageStr("en"));
    std::string out;
    EXPECT_EQ(texts.FormatErrorText(out, 8001), "Library not initialized.");
    EXPECT_EQ(texts.FormatErrorText(out, 7121), "File operation not permitted.");
    EXPECT_EQ(texts.FormatErrorText(out, 7001, "CS"), "Language CS is not supported.");
    // Numbers without a text give an empty string and no substitute message.
    for (int missing : {87, 20000, -1})
        EXPECT_EQ(texts.FormatErrorText(out, missing), "") << missing;
    EXPECT_EQ(texts.FormatText(out, 11, "SHA-256"), "The SHA-256 hash result:");
}

TEST(SignerTexts, PluralForms) {
    TResource texts;
    texts.SetLanguage(2);
    // English uses the same word for 2 to 4 and for 5 and up, so a mix-up of those two forms would
    // go unnoticed here. The Czech checks below tell them apart.
    const std::pair<int, const char*> cases[] = {{0, "0 days"}, {1, "1 day"}, {2, "2 days"}, {3, "3 days"},
                                                 {4, "4 days"}, {5, "5 days"}, {6, "6 days"}};
    std::string out;
    for (auto [count, expected] : cases)
        EXPECT_EQ(texts.FormatPlural(out, count, 30, 32, 31), expected);
    texts.SetLanguage(0);
    // Czech picks a different text for each form.
    EXPECT_EQ(texts.FormatPlural(out, 1, 30, 32, 31), "1 den");
    EXPECT_EQ(texts.FormatPlural(out, 3, 30, 32, 31), "3 dny");
    EXPECT_EQ(texts.FormatPlural(out, 5, 30, 32, 31), "5 dn\xED"); // code page 1250
}

TEST(SignerTexts, LanguagesAndCodePages) {
    TResource texts;
    EXPECT_EQ(texts.GetLanguageStr(), "CZ");
    EXPECT_EQ(texts.GetCodePage(), 1250u);
    // A refused language, by name or by number, leaves the current one in place.
    EXPECT_FALSE(texts.SetLanguageStr("DE"));
    EXPECT_FALSE(texts.SetLanguage(3));
    EXPECT_EQ(texts.GetLanguageStr(), "CZ");
    // Overrides the code page of the output only; the one that belongs to the language stays 1250
    // and is what ResetCodePage returns to.
    texts.SetCodePage(65001);
    EXPECT_EQ(texts.GetCodePage(), 65001u);
    EXPECT_EQ(texts.GetLanguageCodePage(), 1250u);
    EXPECT_TRUE(texts.SetLanguageStr("en"));
    EXPECT_EQ(texts.GetLanguageCodePage(), 1252u);
    // 1201 is big-endian UTF-16, hence a Unicode code page.
    texts.SetCodePage(1201);
    EXPECT_TRUE(texts.IsUnicodeCodePage());
    texts.ResetCodePage();
    EXPECT_EQ(texts.GetCodePage(), 1252u);
    EXPECT_TRUE(texts.SetLanguage(1));
    std::string out;
    EXPECT_EQ(texts.LoadString(out, 55), ""); // no Slovak text
    std::u16string wide;
    texts.SetLanguage(0);
    EXPECT_EQ(texts.LoadStringW(wide, 30), u"%i den");
    // Error texts sit 10000 above their error number: this is the Czech text for 7121, tested in
    // English above.
    EXPECT_EQ(texts.LoadStringW(wide, 17121), u"Operace se souborem nen\u00ed povolena.");
}

TEST(SignerTexts, InstanceIsSharedUntilReleased) {
    auto first = TResource::GetInstance();
    EXPECT_EQ(first, TResource::GetInstance());
    first->SetLanguage(2);
    TResource::ReleaseInstance();
    auto second = TResource::GetInstance();
    // The old object is still held by first, so the new one cannot have been given the same
    // address.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->GetLanguageStr(), "CZ");
    EXPECT_EQ(first->GetLanguageStr(), "EN"); // an old holder keeps its texts
}

// Every number of the table in all three languages (Slovak has no 55, 56
// and 58), each keeping the English text's placeholders and coming back
// whole from its code page.
TEST(SignerTexts, EveryNumberInThreeLanguages) {
    // Matches a percent sign, optional flags, width and precision, and one lower-case letter, such
    // as %s or %-5.2f. The matches are joined in order, so a translation that swaps two different
    // placeholders fails too, as its arguments would then be read with the wrong types.
    const std::regex placeholder("%[-0-9.]*[a-z]");
    auto placeholders = [&](const std::string& text) {
        std::string found;
        for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
            found += it->str();
        return found;
    };
    TResource texts;
    int rows = 0;
    // The table ends with a row numbered -1, which is not counted in rows.
    for (const TResourceRow* row = kResourceTable; row->number != -1; ++row, ++rows) {
        // The order must follow the language numbers: 0 Czech, 1 Slovak, 2 English.
        const char* sources[] = {row->czech, row->slovak, row->english};
        for (uint32_t language = 0; language < 3; ++language) {
            SCOPED_TRACE(::testing::Message() << row->number << " language " << language);
            ASSERT_TRUE(texts.SetLanguage(language));
            std::u16string wide;
            texts.LoadStringW(wide, row->number);
            const bool missing = language == 1 && (row->number == 55 || row->number == 56 || row->number == 58);
            EXPECT_EQ(wide.empty(), missing);
            // Both sides become std::string, so a text left out of the table has to be an empty
            // string and not a null pointer.
            EXPECT_EQ(placeholders(sources[language]), placeholders(row->english));
            if (row->number != 44 || language != 2) { // the reader line has no English code-page form
                EXPECT_EQ(wide, qelwin::WideToUtf16(qelwin::Utf8ToWide(sources[language]).value()).value());
            }
        }
    }
    // Adding or removing a row in the table means changing this count as well.
    EXPECT_EQ(rows, 183);
    texts.SetLanguage(2);
    std::string reader;
    EXPECT_NE(texts.LoadString(reader, 44).find("\n\n"), std::string::npos);
    EXPECT_EQ(reader.substr(reader.size() - 4), ": %s");
}
