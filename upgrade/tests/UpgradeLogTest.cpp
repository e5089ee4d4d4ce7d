#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "platform/TextConv.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"

namespace {

class UpgradeLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartLog(), QELUPGR_OK);
        ClearLog();
    }
    void TearDown() override { SetLogLevel(0); }
};

TEST_F(UpgradeLogTest, LevelDecidesWhichLinesAreWritten)
{
    struct Case {
        int32_t configured;
        int32_t message;
        bool written;
    };
    const Case cases[] = {
        {0, QELUPGR_LOG_ERROR, false}, {1, QELUPGR_LOG_ERROR, true}, {1, QELUPGR_LOG_INFO, false},
        {2, QELUPGR_LOG_INFO, true},   {2, QELUPGR_LOG_DEBUG, false}, {2, QELUPGR_LOG_ERROR, true},
        {3, QELUPGR_LOG_DEBUG, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetLogLevel(c.configured), QELUPGR_OK);
        WriteLog(c.message, L"zpráva");
        EXPECT_EQ(!ReadLog(true).empty(), c.written) << "level " << c.configured << " message " << c.message;
    }
}

TEST_F(UpgradeLogTest, LevelOutsideRangeIsRefusedAndKept)
{
    ASSERT_EQ(SetLogLevel(2), QELUPGR_OK);
    EXPECT_EQ(SetLogLevel(4), QELUPGR_ERR_LOG_LEVEL);
    EXPECT_EQ(SetLogLevel(-1), QELUPGR_ERR_LOG_LEVEL);
    EXPECT_EQ(GetLogLevel(), 2);
}

TEST_F(UpgradeLogTest, LineLayoutCarriesDateLevelIdsAndMessage)
{
    SetLogLevel(3);
    WriteLog(QELUPGR_LOG_ERROR, L"Soubor \"%ls\" chybí, kód %d", L"a\\b.dll", 42);
    WriteLog(QELUPGR_LOG_INFO, L"info");
    WriteLog(QELUPGR_LOG_DEBUG, L"ladění");
    std::string log = qelwin::WideToUtf8Lossy(ReadLog(false));
    std::regex line(R"((\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d) (ERROR|INFO |DEBUG) (\d+) (\d+) (.*)\n)");
    std::vector<std::string> levels, messages;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        levels.push_back((*it)[7]);
        messages.push_back((*it)[10]);
        EXPECT_EQ((*it)[8], std::to_string(getpid()));
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"ERROR", "INFO ", "DEBUG"})) << log;
    EXPECT_EQ(messages, (std::vector<std::string>{"Soubor \"a\\b.dll\" chybí, kód 42", "info", "ladění"}));
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST_F(UpgradeLogTest, LongMessageIsCutTo19999Characters)
{
    SetLogLevel(1);
    std::wstring longText(25000, L'x');
    WriteLog(QELUPGR_LOG_ERROR, L"%ls", longText.c_str());
    std::wstring log = ReadLog(true);
    size_t start = log.find(L'x');
    ASSERT_NE(start, std::wstring::npos);
    EXPECT_EQ(log.size() - start, 19999u + 1) << "message and line feed";
}

TEST_F(UpgradeLogTest, ReadWithClearReturnsTheTextOnce)
{
    SetLogLevel(1);
    WriteLog(QELUPGR_LOG_ERROR, L"jednou");
    EXPECT_NE(ReadLog(true).find(L"jednou"), std::wstring::npos);
    EXPECT_EQ(ReadLog(true), L"");
}

TEST_F(UpgradeLogTest, LinesFromManyThreadsStayWhole)
{
    SetLogLevel(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                WriteLog(QELUPGR_LOG_DEBUG, L"%ls", std::wstring(100, L'z').c_str());
        });
    for (auto& thread : threads)
        thread.join();
    std::wstring log = ReadLog(true);
    std::wregex line(LR"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d DEBUG \d+ \d+ z{100}\n)");
    size_t lines = 0;
    for (std::wsregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        ++lines;
    EXPECT_EQ(lines, 800u);
}

TEST(LastServerError, JoinsCodeAndMessage)
{
    SetLastServerError(L"42", L"Busy");
    EXPECT_STREQ(GetLastServerError(), L"42 : Busy");
    ClearLastServerError();
    EXPECT_STREQ(GetLastServerError(), L"");
}

TEST(UpgradeText, SeparatorsAndVersion)
{
    EXPECT_EQ(SlashesToBackslashes(L"a/b/c"), L"a\\b\\c");
    EXPECT_EQ(BackslashesToSlashes(L"a\\b\\c"), L"a/b/c");
    EXPECT_EQ(VersionToText({2, 1, 0, 15}), L"2.1.0.15");
    EXPECT_EQ(VersionToText({}), L"");
}

TEST(UpgradeText, ConversionFailureKeepsOutput)
{
    std::wstring wide = L"kept";
    EXPECT_EQ(Utf8ToWide("\xC3\x28", wide), QELUPGR_ERR_TEXT_CONVERSION);
    EXPECT_EQ(wide, L"kept");
    EXPECT_EQ(Utf8ToWide("žluť", wide), QELUPGR_OK);
    EXPECT_EQ(wide, L"žluť");
    std::string narrow = "kept";
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800)), narrow), QELUPGR_ERR_TEXT_CONVERSION);
    EXPECT_EQ(narrow, "kept");
    EXPECT_EQ(WideToUtf8(L"kůň", narrow), QELUPGR_OK);
    EXPECT_EQ(narrow, "kůň");
}

} // namespace
