#include "LogCapture.h"

#include "pdfcore/LogChannel.h"

#include <gtest/gtest.h>

#include <string>

using namespace QelPDFCoreLib;
using QelPDFCoreLib::test::LogCapture;

namespace {

class LoggingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetLogCallbacks(nullptr);
        SetLogRootName(nullptr);
    }
};

TEST_F(LoggingTest, NamesReachTheHost)
{
    LogCapture capture;
    { Logger logger(L"QelPDFCore.PDFDoc"); }
    { Logger logger(L".Absolute"); }
    SetLogRootName(L"Root");
    { Logger logger(L"Relative"); }
    { Logger logger(L".Absolute"); }
    EXPECT_EQ(LogCapture::Created(),
              (std::vector<std::wstring>{L"QelPDFCore.PDFDoc", L"Absolute", L"Root.Relative", L"Absolute"}));
    EXPECT_EQ(LogCapture::Releases(), 4);
}

TEST_F(LoggingTest, InstallingWithoutARootKeepsTheRoot)
{
    SetLogRootName(L"Kept");
    LogCapture capture;
    { Logger logger(L"X"); }
    EXPECT_EQ(LogCapture::Created(), std::vector<std::wstring>{L"Kept.X"});
}

TEST_F(LoggingTest, SilentNamesNeverReachCreate)
{
    LogCapture capture;
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"", L"."}) {
        Logger logger(name);
        EXPECT_FALSE(logger.IsErrorEnabled());
        logger.Error(L"dropped");
    }
    EXPECT_TRUE(LogCapture::Created().empty());
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST_F(LoggingTest, TableWithoutCreateSilencesEveryLogger)
{
    LogCapture capture;
    LogCallbacks partial{};
    partial.IsErrorEnabled = [](void*) { return 1; };
    partial.WriteError = [](void*, const wchar_t*) { FAIL() << "silent logger wrote"; };
    SetLogCallbacks(&partial);
    Logger logger(L"Any");
    EXPECT_FALSE(logger.IsErrorEnabled());
    logger.Error(L"x");
    EXPECT_FALSE(logger.IsTraceEnabled());
}

TEST_F(LoggingTest, LoggersKeepTheTableTheyWereMadeWith)
{
    Logger before(L"Before");
    LogCapture capture;
    Logger during(L"During");
    SetLogCallbacks(nullptr);
    Logger after(L"After");
    before.Error(L"1");
    during.Error(L"2");
    after.Error(L"3");
    ASSERT_EQ(LogCapture::Lines().size(), 1u);
    EXPECT_EQ(LogCapture::Lines()[0].logger, L"During");
    EXPECT_EQ(LogCapture::Lines()[0].text, L"2");
}

TEST_F(LoggingTest, CreateWithoutHandleIsSilentAndNotReleased)
{
    LogCallbacks table{};
    table.Create = [](const wchar_t*, void** handle) {
        *handle = nullptr;
        return 0x101; // low byte 1: yes
    };
    table.Release = [](void*) { FAIL() << "released a null handle"; };
    table.IsErrorEnabled = [](void*) { return 1; };
    SetLogCallbacks(&table);
    Logger logger(L"X");
    EXPECT_FALSE(logger.IsErrorEnabled());
}

TEST_F(LoggingTest, YesIsTheLowByte)
{
    LogCapture capture;
    LogCallbacks table{};
    table.Create = [](const wchar_t*, void** handle) {
        *handle = reinterpret_cast<void*>(1);
        return 1;
    };
    table.IsInfoEnabled = [](void*) { return 0x100; };
    table.IsErrorEnabled = [](void*) { return 0x1FF; };
    SetLogCallbacks(&table);
    Logger logger(L"X");
    EXPECT_FALSE(logger.IsInfoEnabled());
    EXPECT_TRUE(logger.IsErrorEnabled());
}

TEST_F(LoggingTest, ChannelWritesByLevelNumber)
{
    LogCapture capture;
    LogChannel channel(L"QelPDFCore.PDFFile");
    for (int level = 0; level <= 6; ++level)
        channel.Log(level, L"w");
    for (int level = 0; level <= 6; ++level)
        channel.Log(level, "n");
    std::vector<std::wstring> levels;
    for (const auto& line : capture.LinesOf(L"QelPDFCore.PDFFile"))
        levels.push_back(line.level + L":" + line.text);
    EXPECT_EQ(levels, (std::vector<std::wstring>{L"DEBUG:w", L"INFO:w", L"WARN:w", L"ERROR:w", L"FATAL:w", L"DEBUG:n",
                                                 L"INFO:n", L"WARN:n", L"ERROR:n", L"FATAL:n"}));
}

TEST_F(LoggingTest, ChannelRespectsTheHostsLevels)
{
    LogCapture capture(2); // fatal and error only
    LogChannel channel(L"QelPDFCore.PDFDoc");
    EXPECT_FALSE(channel.IsDebugEnabled());
    EXPECT_FALSE(channel.IsInfoEnabled());
    EXPECT_TRUE(channel.IsErrorEnabled());
    channel.Debug(std::wstring(L"d"));
    channel.InfoA("i");
    channel.WarnA("w");
    channel.ErrorA("e");
    channel.Error(std::wstring(L"E"));
    channel.FatalA("f");
    std::wstring written;
    for (const auto& line : LogCapture::Lines())
        written += line.text;
    EXPECT_EQ(written, L"eEf");
}

TEST_F(LoggingTest, LogFCutsLongTexts)
{
    LogCapture capture;
    LogChannel channel(L"QelPDFCore.PDFDoc");
    std::wstring wide(10000, L'x');
    EXPECT_TRUE(channel.LogF(2, L"%ls", wide.c_str()));
    std::string narrow(10000, 'y');
    EXPECT_TRUE(channel.LogF(1, "%s", narrow.c_str()));
    EXPECT_TRUE(channel.LogF(4, L"Error %d | Additional information: %ls", 8, L"more"));
    ASSERT_EQ(LogCapture::Lines().size(), 3u);
    EXPECT_EQ(LogCapture::Lines()[0].text, std::wstring(8191, L'x'));
    EXPECT_EQ(LogCapture::Lines()[1].text, std::wstring(8191, L'y'));
    EXPECT_EQ(LogCapture::Lines()[2].text, L"Error 8 | Additional information: more");
}

TEST_F(LoggingTest, LogFWithoutFormatWritesNothing)
{
    LogCapture capture;
    LogChannel channel(L"QelPDFCore.PDFDoc");
    EXPECT_FALSE(channel.LogF(2, static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(channel.LogF(2, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(channel.LogF(9, L"level %d", 9)) << "formatting happens whatever the level";
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST_F(LoggingTest, ChannelMadeBeforeInstallationStaysSilent)
{
    LogChannel early(L"QelPDFCore.PDFDoc");
    LogCapture capture;
    early.Log(4, L"lost");
    early.LogF(4, "%s", "lost");
    EXPECT_TRUE(LogCapture::Lines().empty());
    EXPECT_FALSE(early.IsErrorEnabled());
}

} // namespace
