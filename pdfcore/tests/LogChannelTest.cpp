/*
 * Checks which lines, levels and names reach a host's log table through loggers and channels. The
 * callbacks and the root name outlive a test, so the fixture clears both afterwards. Order
 * matters: a channel has to be made after the LogCapture is installed, or it writes nothing, as
 * the last test shows.
 */
#include <logcapture/LogCapture.h>

#include "pdfcore/LogChannel.h"

#include <gtest/gtest.h>

#include <string>

using namespace QelPDFCoreLib;
using QelTesting::LogCapture;

namespace {

class LoggingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetLogCallbacks(nullptr);
        SetLogRootName(nullptr);
    }
};

TEST_F(LoggingTest, InstallingWithoutARootKeepsTheRoot)
{
    SetLogRootName(L"Kept");
    LogCapture capture(PdfLogDomain());
    { Logger logger(L"X"); }
    EXPECT_EQ(LogCapture::Created(), std::vector<std::wstring>{L"Kept.X"});
}

// Channel numbers rise with severity, 1 debug to 5 fatal, the reverse of LogCapture's count.
// Levels 0 and 6 name no level, so seven calls leave five lines.
TEST_F(LoggingTest, ChannelWritesByLevelNumber)
{
    LogCapture capture(PdfLogDomain());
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
    LogCapture capture(PdfLogDomain(), 2); // fatal and error only
    LogChannel channel(L"QelPDFCore.PDFDoc");
    EXPECT_FALSE(channel.IsDebugEnabled());
    EXPECT_FALSE(channel.IsInfoEnabled());
    EXPECT_TRUE(channel.IsErrorEnabled());
    // The first three fall below error and are dropped; the narrow and wide calls after them
    // arrive in call order, giving "eEf".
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
    LogCapture capture(PdfLogDomain());
    LogChannel channel(L"QelPDFCore.PDFDoc");
    std::wstring wide(10000, L'x');
    // A cut text still counts as success: 10000 characters go in, 8191 arrive, and LogF answers
    // true.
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
    LogCapture capture(PdfLogDomain());
    LogChannel channel(L"QelPDFCore.PDFDoc");
    // The casts choose the wide or narrow overload, which a bare nullptr would leave ambiguous.
    EXPECT_FALSE(channel.LogF(2, static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(channel.LogF(2, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(channel.LogF(9, L"level %d", 9)) << "formatting happens whatever the level";
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST_F(LoggingTest, ChannelMadeBeforeInstallationStaysSilent)
{
    // Declared before the capture on purpose: installing a table later does not wake an existing
    // channel.
    LogChannel early(L"QelPDFCore.PDFDoc");
    LogCapture capture(PdfLogDomain());
    early.Log(4, L"lost");
    early.LogF(4, "%s", "lost");
    EXPECT_TRUE(LogCapture::Lines().empty());
    EXPECT_FALSE(early.IsErrorEnabled());
}

} // namespace
