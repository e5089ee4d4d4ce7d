// Logging start of the crypto library and its client libraries, and library
// start and stop.
#include "library/CryptLibrary.h"

#include <crypt2/CryptLogging.h>
#include <crypt2/QelLoggerImplCrypt.h>
#include <http/HttpClient.h>
#include <ocsp/OcspLogging.h>
#include <tsp/TspLibrary.h>

#include <common/QelLog.h>
#include <common/QelOpenSslThreads.h>
#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace QelCrypt2Lib;
using QelTesting::LogCapture;

namespace {

// The log settings belong to the whole process, so each test starts without a QelLog logger and
// takes the host's callbacks back at its end; otherwise the next test would see what this one
// installed.
class CryptStartTest : public ::testing::Test {
protected:
    void SetUp() override { QelLog::SetLogger(nullptr); }
    void TearDown() override
    {
        StartLogging(nullptr, true);
        // This comes after StartLogging, which can itself install a logger.
        QelLog::SetLogger(nullptr);
    }

    // Building a logger is enough to have its full name recorded, the domain and the class joined
    // by a dot, as in "QelOcsp2.OcspResponse".
    static void MakeClientLoggers()
    {
        Logger ocsp(QelOcsp2Lib::OcspLogDomain(), L"OcspResponse");
        Logger tsp(QelTsp2Lib::TspLogDomain(), L"TspClient");
        Logger http(QelHttpClientLib::HttpLogDomain(), L"CurlHttpClient");
    }

    static bool WasCreated(const std::wstring& name)
    {
        const auto& created = LogCapture::Created();
        return std::find(created.begin(), created.end(), name) != created.end();
    }
};

TEST_F(CryptStartTest, VersionLineGoesToTheRootLoggerOnEveryStart)
{
    LogCapture capture(CryptLogDomain());
    const LogCallbacks table = LogCapture::Table();
    ASSERT_TRUE(StartLogging(&table, true));
    ASSERT_TRUE(StartLogging(&table, true));

    std::wstring version;
    ASSERT_TRUE(GetVersionInfo(version));
    // A search with rfind from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(version.rfind(L"Version:v2.39.3.0,Revision:", 0), 0u) << version;
    EXPECT_NE(version.find(L",Build date:"), std::wstring::npos);
    EXPECT_NE(version.find(L",Build time:"), std::wstring::npos);

    const auto lines = capture.LinesOf(L"QelCrypt2");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, L"DEBUG");
    EXPECT_EQ(lines[1].text, version);
    // The first root logger was released when the second start replaced it.
    EXPECT_EQ(LogCapture::Releases(), 1);
}

TEST_F(CryptStartTest, ClientLibrariesGetTheTableOnlyWhenAsked)
{
    LogCapture capture(CryptLogDomain());
    const LogCallbacks table = LogCapture::Table();
    ASSERT_TRUE(StartLogging(&table, false));
    MakeClientLoggers();
    // The table is first withheld and then handed over in the same test, so that the second
    // argument of StartLogging is the only difference between the two halves.
    EXPECT_FALSE(WasCreated(L"QelOcsp2.OcspResponse"));
    EXPECT_FALSE(WasCreated(L"QelTsp2.TspClient"));
    EXPECT_FALSE(WasCreated(L"QelHttpClient.CurlHttpClient"));

    ASSERT_TRUE(StartLogging(&table, true));
    MakeClientLoggers();
    EXPECT_TRUE(WasCreated(L"QelOcsp2.OcspResponse"));
    EXPECT_TRUE(WasCreated(L"QelTsp2.TspClient"));
    EXPECT_TRUE(WasCreated(L"QelHttpClient.CurlHttpClient"));
}

TEST_F(CryptStartTest, QelLogBridgeTakesItsLevelFromTheHostAndStaysOnce)
{
    // Pairs the highest level the host accepts with the level QelLog must then have; they are
    // equal from 5 down to 0.
    struct Case {
        int enabledUpTo;
        uint8_t level;
    } cases[] = {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        // A logger already installed keeps its level, as the end of this test checks. Without the
        // reset, the second case would still find the 5 of the first instead of 4.
        QelLog::SetLogger(nullptr);
        LogCapture capture(CryptLogDomain(), c.enabledUpTo);
        const LogCallbacks table = LogCapture::Table(c.enabledUpTo);
        ASSERT_TRUE(StartLogging(&table, true));
        ASSERT_NE(std::dynamic_pointer_cast<QelLoggerImplCrypt>(QelLog::GetLogger()), nullptr);
        EXPECT_EQ(QelLog::GetLogLevel(), c.level) << "host enables up to " << c.enabledUpTo;
    }

    // A line of the shared code reaches the host under the bridge's name.
    QelLog::SetLogger(nullptr);
    LogCapture capture(CryptLogDomain());
    const LogCallbacks table = LogCapture::Table();
    ASSERT_TRUE(StartLogging(&table, true));
    // The text and the number streamed in one statement arrive as the single line "shared 7".
    QelLog::LogInfo() << "shared " << 7;
    const auto lines = capture.LinesOf(L"QelCrypt2.QelCrypt2QelLog");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, L"shared 7");

    // A logger installed before (ours or another library's) stays, with its
    // level.
    const auto installed = QelLog::GetLogger();
    // This level is set by hand, independently of the host's table, to show that another start
    // does not work it out again.
    QelLog::SetLogLevel(2);
    ASSERT_TRUE(StartLogging(&table, true));
    EXPECT_EQ(QelLog::GetLogger(), installed);
    EXPECT_EQ(QelLog::GetLogLevel(), 2);
}

TEST_F(CryptStartTest, LibraryStartsStopsAndStartsAgain)
{
    // The second round shows that a stop leaves nothing behind that keeps the library from
    // starting again. The thread support is checked after each step, as it has to follow the start
    // and the stop.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(InitializeLibrary(1)) << "round " << round;
        EXPECT_EQ(QEL_OpenSSL_Threads_Started(), 1);
        ASSERT_TRUE(FinalizeLibrary()) << "round " << round;
        EXPECT_EQ(QEL_OpenSSL_Threads_Started(), 0);
    }
    // With 0 the library starts as well but leaves the OpenSSL thread support off, and the stop
    // still succeeds.
    ASSERT_TRUE(InitializeLibrary(0));
    EXPECT_EQ(QEL_OpenSSL_Threads_Started(), 0);
    EXPECT_TRUE(FinalizeLibrary());
}

} // namespace
