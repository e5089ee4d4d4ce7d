// The log set up from a home folder: the work and log paths, the cut of a
// long log, the frame's formatting room, and the log exports.
#include "ExtensionLog.h"
#include "ExtensionTestHome.h"
#include "QelPennonDll.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

using namespace QelPennonExt;
using PennonExtTest::ReadText;
using TestSupport::TempDir;

namespace {

std::string LastLine(const std::string& text)
{
    const size_t end = text.find_last_not_of('\n');
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

} // namespace

TEST(ExtensionLogTest, StartCutsLongLogsAndDerivesTheFolders)
{
    TempDir dir;
    ASSERT_FALSE(std::filesystem::exists(dir / "tmp"));
    std::string big;
    for (int i = 0; big.size() < 10240; ++i)
        big += "2024-01-31 23:59:59,123 [1-2] INFO  QelPennonExt - line " + std::to_string(i) + "\n";
    const struct {
        std::string home;
        std::string log;
        std::string contents;
        std::string after;
    } kCases[] = {
        {"big/b/c/", "big/b/c/qelpennonext.log", big, big.substr(big.size() - 2048)},
        {"small/b/c/", "small/b/c/qelpennonext.log", std::string(1024, 's'), std::string(1024, 's')},
        // Without its final "/", the log lies beside the home folder.
        {"bare/b/c", "bare/b/qelpennonext.log", std::string(3000, 'p'), std::string(2048, 'p')},
    };
    for (const auto& c : kCases) {
        std::filesystem::create_directories(dir / c.home);
        TestSupport::WriteText(dir / c.log, c.contents);
        InitExtensionLog(dir / c.home);
        EXPECT_EQ(ReadText(dir / c.log), c.after) << c.home;
        const WorkFolders folders = CurrentWorkFolders();
        EXPECT_EQ(folders.logFile, dir / c.log);
        EXPECT_EQ(folders.workFolder, dir / "tmp");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "tmp"));
    }
}

TEST(ExtensionLogTest, LongMessagesAndLoggerNames)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "a/b/c");
    InitExtensionLog(dir / "a/b/c/");
    const std::string log = dir / "a/b/c/qelpennonext.log";
    NamedLogger logger(L"PropertyStore");
    const std::wstring fits(6023, L'x');
    logger.DebugF(L"%ls", fits.c_str());
    EXPECT_NE(LastLine(ReadText(log)).find(" DEBUG QelPennonExt.PropertyStore - " + std::string(6023, 'x')),
              std::string::npos);
    const std::wstring tooLong(6024, L'x');
    logger.InfoF(L"%ls", tooLong.c_str());
    const std::string line = LastLine(ReadText(log));
    EXPECT_NE(line.find(" INFO  QelPennonExt.PropertyStore - Message too long."), std::string::npos) << line;
    NamedLogger(L".Own").Error(L"own name");
    EXPECT_NE(LastLine(ReadText(log)).find(" ERROR Own - own name"), std::string::npos);
    ExtensionLogger().Warn(L"frame");
    EXPECT_NE(LastLine(ReadText(log)).find(" WARN  QelPennonExt - frame"), std::string::npos);
}

TEST(ExtensionLogTest, ClearAndReadTheLog)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "a/b/c");
    InitExtensionLog(dir / "a/b/c/");
    const std::string log = dir / "a/b/c/qelpennonext.log";
    ExtensionLogger().Info(L"first line");
    char* content = nullptr;
    ASSERT_EQ(OvkxLogGetContent(&content), 0);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(std::string(content), ReadText(log));
    EXPECT_NE(std::string(content).find("first line"), std::string::npos);
    OvkxFreeBuffer(content);

    EXPECT_EQ(OvkxLogClear(), 0);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(OvkxLogClear(), 0);
    char sentinel = 0;
    content = &sentinel;
    EXPECT_EQ(OvkxLogGetContent(&content), 0);
    EXPECT_EQ(content, &sentinel);
    EXPECT_EQ(OvkxLogGetContent(nullptr), static_cast<int32_t>(0x87820011));

    // The text ends at the first zero byte.
    TestSupport::WriteFile(log, {'a', 'b', 0, 'c'});
    ASSERT_EQ(OvkxLogGetContent(&content), 0);
    EXPECT_EQ(std::string(content), "ab");
    OvkxFreeBuffer(content);
    EXPECT_EQ(OvkxFreeBuffer(nullptr), 0);
}

TEST(ExtensionFrameTest, AboutAndErrorTextsOfTheLibrary)
{
    ASSERT_EQ(PennonExtTest::ExtensionHome::Started().Status(), 0);
    char* text = nullptr;
    ASSERT_EQ(OvkxGetAbout(&text), 0);
    EXPECT_STREQ(text, "QelPennonExt v1.7.0.0");
    OvkxFreeBuffer(text);
    EXPECT_EQ(OvkxGetAbout(nullptr), static_cast<int32_t>(0x87820011));
    text = nullptr;
    ASSERT_EQ(OvkxGetErrorMessage(static_cast<int32_t>(0x87850082), 2, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "QelPades2:Initialization failed.");
    OvkxFreeBuffer(text);
    text = nullptr;
    EXPECT_EQ(OvkxGetErrorMessage(static_cast<int32_t>(0x87820011), 2, &text), static_cast<int32_t>(0x80090011));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(OvkxGetErrorMessage(0, 2, nullptr), static_cast<int32_t>(0x87820011));
}

TEST(ExtensionFrameTest, PadesTimeStampsWriteNothingToTheCurrentFolder)
{
    ASSERT_EQ(PennonExtTest::ExtensionHome::Started().Status(), 0);
    TempDir dir;
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    std::vector<TimeStampHandle*> stamps;
    QelPennonDll::Instance().GetPadesTimeStamps("JVBERi0xLjQKJSVFT0YK", stamps);
    std::vector<TimeStampHandle*> cadesStamps;
    QelPennonDll::Instance().GetCadesTimeStamps("MAA=", cadesStamps);
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_TRUE(stamps.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}
