#include "common/LogFileWriter.h"

#include <platform/LastError.h>
#include <testsupport/FileSizeLimit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace QelCrypt2Lib;

namespace {

class LogFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/logwriter-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/log.txt";
        SetLogFile(path);
        domain.SetLogCallbacks(&LogFileCallbacks());
        domain.SetLogRootName(L"Root");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Contents(const std::string& file) const
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    LogDomain domain;
    std::string folder;
    std::string path;
};

} // namespace

TEST_F(LogFileWriterTest, OneLinePerCallWithTimeIdsLevelAndName)
{
    Logger(domain, L"Part").Warning(L"caf\u00e9");
    Logger(domain, L".Top").Error(L"e");
    const std::string text = Contents(path);
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} \\[\\d+-\\d+\\] "
                                                  "WARN  Root\\.Part - caf\xc3\xa9\r\n"
                                                  "[^\n]* ERROR Top - e\r\n")))
        << text;
}

TEST_F(LogFileWriterTest, ThresholdOfTheRecordDecides)
{
    SetLogFileThreshold(3);
    const Logger quiet(domain, L"Quiet");
    SetLogFile(path); // back to 5 for records made later
    EXPECT_TRUE(quiet.IsWarningEnabled());
    EXPECT_FALSE(quiet.IsInfoEnabled());
    quiet.Info(L"dropped");
    quiet.Warning(L"kept");
    const std::string text = Contents(path);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("kept"), std::string::npos);
}

TEST_F(LogFileWriterTest, MissingFolderWritesNothingAndErrorsSurvive)
{
    SetLogFile(folder + "/missing/log.txt");
    const Logger logger(domain, L"Part");
    errno = EDOM;
    qelwin::SetLastError(1234);
    logger.Info(L"nowhere");
    EXPECT_EQ(errno, EDOM);
    EXPECT_EQ(qelwin::GetLastError(), 1234u);
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

TEST_F(LogFileWriterTest, ForeignHandlesAreRefused)
{
    int notARecord[16] = {};
    EXPECT_EQ(LogFileCallbacks().IsInfoEnabled(notARecord), 0);
    LogFileCallbacks().WriteInfo(notARecord, u"x");
    LogFileCallbacks().Release(notARecord);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LogFileWriterTest, TrimWhileRunningCutsAtTwiceTheKeptBytes)
{
    const Logger logger(domain, L"Part");
    const std::wstring text(80, L'x');
    for (size_t keep : {size_t(0), size_t(1000)}) {
        SCOPED_TRACE(keep);
        std::filesystem::remove(path);
        SetLogFileTrim(keep);
        size_t largest = 0;
        for (int i = 0; i < 100; ++i) {
            logger.Info((text + std::to_wstring(i)).c_str());
            largest = std::max<size_t>(largest, std::filesystem::file_size(path));
        }
        SetLogFileTrim(0);
        const std::string log = Contents(path);
        EXPECT_NE(log.find(std::string(80, 'x') + "99\r\n"), std::string::npos);
        if (keep == 0) {
            EXPECT_GT(log.size(), 10000u); // 100 lines of about 130 bytes
        } else {
            EXPECT_LE(largest, 2 * keep);
            EXPECT_GE(log.size(), keep);
        }
    }
}

TEST_F(LogFileWriterTest, TrimKeepsTheLastBytes)
{
    const struct {
        size_t size;
        size_t kept;
    } cases[] = {{50001, 50000}, {50000, 50000}, {10, 10}};
    for (const auto& c : cases) {
        std::string data;
        for (size_t i = 0; i < c.size; ++i)
            data += static_cast<char>('a' + i % 26);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
        EXPECT_TRUE(TrimLogFile(path));
        EXPECT_EQ(Contents(path), data.substr(c.size - c.kept)) << c.size;
    }
    EXPECT_FALSE(TrimLogFile(folder + "/none.txt"));
}

TEST_F(LogFileWriterTest, TrimThatCannotWriteLeavesTheLogWhole)
{
    std::string data;
    for (size_t i = 0; i < 60000; ++i)
        data += static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    ::chmod(path.c_str(), 0640);
    // Writes past 4 KiB fail, as on a full disk.
    bool trimmed = true;
    TestSupport::WithFileSizeLimit(4096, [&]() { trimmed = TrimLogFile(path); });
    EXPECT_FALSE(trimmed);
    EXPECT_EQ(Contents(path), data);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no new file is left beside the log";
    // Trimmed, the log keeps its mode.
    ASSERT_TRUE(TrimLogFile(path));
    EXPECT_EQ(Contents(path), data.substr(10000));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(LogFileWriterTest, OwnFileOnlyWithLineFeeds)
{
    LogFileOptions options;
    options.lineEnd = "\n";
    options.ownFileOnly = true;
    SetLogFileOptions(options);
    Logger(domain, L"Own").Info(L"one");
    // A link planted under the file's name is not followed.
    const std::string target = folder + "/target";
    std::ofstream(target) << "keep";
    const std::string linked = folder + "/linked.txt";
    std::filesystem::create_symlink(target, linked);
    SetLogFile(linked);
    Logger(domain, L"Own").Info(L"two");
    // Somebody else's file under the name gets nothing either.
    const std::string foreign = folder + "/foreign.txt";
    std::ofstream(foreign) << "theirs";
    const bool chowned = ::chown(foreign.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) == 0;
    SetLogFile(foreign);
    Logger(domain, L"Own").Info(L"three");
    SetLogFileOptions(LogFileOptions());
    if (chowned) {
        EXPECT_EQ(Contents(foreign), "theirs");
    }
    EXPECT_TRUE(std::regex_match(Contents(path), std::regex("[^\r\n]* INFO  Root\\.Own - one\n"))) << Contents(path);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Contents(target), "keep");
}
