/*
 * Checks the upgrade helper's count of attempts per day, its browser restart marker, its search of
 * an update list for the bridge library and its wait for a browser process to end. The
 * UpdateFolder tests write real files into the test's own program data folder, call the helper and
 * read the files back. The remaining tests need no folder: they build a helper for each check,
 * with a process id where one matters and 0 where there is none.
 */
#include "agent/QelUpgrade.h"

#include "AgentTestFolders.h"

#include <testsupport/FileSizeLimit.h>
#include <upgrade/UpdateFileList.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace QelREVOduroruVodu;
namespace fs = std::filesystem;

namespace {

// The local calendar day, shifted by whole days, in the form in which the count file stores it.
// The ten characters and the final zero fit into the 16 bytes.
std::string Day(int offset)
{
    const std::time_t when = std::time(nullptr) + offset * 86400;
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// A missing file reads as empty text.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order of members matters: folder is built from folders. The helper is constructed before
// SetUp creates the folder.
class UpdateFolder : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the helper reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder + name) << text; }

    AgentTestFolders folders;
    const std::string folder = folders.ProgramData() + "/Qel REVOduroruVodu/Update/";
    QelUpgrade upgrade{0};
};

} // namespace

// The file holds a day and a count. Only today's count matters: 1 lets an upgrade go on, 2 stops
// it, and yesterday's 7 is forgotten and becomes today's 1. Empty or unreadable text counts as no
// attempt yet.
TEST_F(UpdateFolder, LoopGuardCountsAttemptsOfTheDay)
{
    EXPECT_FALSE(upgrade.IsLooping());
    upgrade.UpgradeLoopIncrement(); // absent stays absent
    EXPECT_FALSE(fs::exists(folder + "UpgradeLoopingCheck.txt"));
    const struct {
        std::string before;
        bool looping;
        std::string after;
    } cases[] = {
        {Day(-1) + " 7", false, Day(0) + " 1"},
        {Day(0) + " 1", false, Day(0) + " 2"},
        {Day(0) + " 2", true, Day(0) + " 3"},
        {"", false, Day(0) + " 1"},
        {"garbage", false, Day(0) + " 1"},
    };
    for (const auto& c : cases) {
        Write("UpgradeLoopingCheck.txt", c.before);
        // Asked before the increment, which rewrites the file.
        EXPECT_EQ(upgrade.IsLooping(), c.looping) << c.before;
        upgrade.UpgradeLoopIncrement();
        EXPECT_EQ(ReadText(folder + "UpgradeLoopingCheck.txt"), c.after) << c.before;
    }
    Write("UpgradeLoopingCheck.txt", Day(0) + " 1");
    upgrade.UpgradeLoopIncrement();
    EXPECT_TRUE(upgrade.IsLooping()); // the second attempt of the day stops the third
    fs::remove(folder + "UpgradeLoopingCheck.txt");
    // Opening a pipe that has no other end normally blocks, so a plain open in either call would
    // hang the test here.
    ASSERT_EQ(::mkfifo((folder + "UpgradeLoopingCheck.txt").c_str(), 0600), 0);
    EXPECT_FALSE(upgrade.IsLooping()); // read without blocking
    upgrade.UpgradeLoopIncrement();
}

TEST_F(UpdateFolder, BrowserRestartMarker)
{
    upgrade.DeleteRunIEFile(); // none: nothing to do
    upgrade.SaveRunIEFile(1);
    EXPECT_EQ(ReadText(folder + "runIE.txt"), "1");
    upgrade.DeleteRunIEFile();
    EXPECT_FALSE(fs::exists(folder + "runIE.txt"));
}

// A count or a marker that cannot be written whole (a disk full at its
// first byte) leaves the file as it was, never emptied.
TEST_F(UpdateFolder, AFailedWriteLeavesTheOldFileWhole)
{
    // Yesterday's count would turn into today's 1 and the marker into 1, so a write that got
    // through would show in both files.
    Write("UpgradeLoopingCheck.txt", Day(-1) + " 7");
    Write("runIE.txt", "2");
    TestSupport::WithFileSizeLimit(0, [&] {
        upgrade.UpgradeLoopIncrement();
        upgrade.SaveRunIEFile(1);
    });
    EXPECT_EQ(ReadText(folder + "UpgradeLoopingCheck.txt"), Day(-1) + " 7");
    EXPECT_EQ(ReadText(folder + "runIE.txt"), "2");
}

// The name must match exactly, including case, and the state must be Changed or Remote.
TEST(QelUpgrade, BridgeLibraryOnTheFileList)
{
    const struct {
        const wchar_t* path;
        EntryState state;
        bool expected;
    } cases[] = {
        {L"libQelPKIServiceActiveX.so", EntryState::Changed, true},
        {L"libQelPKIServiceActiveX.so", EntryState::Remote, true},
        {L"libQelPKIServiceActiveX.so", EntryState::Unchanged, false},
        {L"libQelPKIServiceActiveX.so", EntryState::DontTouch, false},
        {L"libqelpkiserviceactivex.so", EntryState::Changed, false},
        {L"QelPKIServiceActiveX.dll", EntryState::Changed, false},
    };
    for (const auto& c : cases) {
        UpdateFileList list;
        // A changed file with another name comes first, so neither the state alone nor the first
        // entry decides.
        list.files.push_back({FileLocation::ProgramFolder, L"other.so", {}, EntryState::Changed, 0});
        list.files.push_back({FileLocation::ProgramFolder, c.path, {}, c.state, 0});
        EXPECT_EQ(QelUpgrade(0).IsAxOnUpdateFileList(list), c.expected);
    }
}

TEST(QelUpgrade, WaitsForTheBrowserToEnd)
{
    EXPECT_TRUE(QelUpgrade(0).WaitForIETermination(1)); // no browser recorded
    // The child lives for 0.2 seconds, well within the limit. It is reaped only after the check,
    // so an ended child that is still a zombie must count as gone.
    const pid_t quick = fork();
    ASSERT_GE(quick, 0);
    if (quick == 0) {
        usleep(200000);
        // _exit leaves without running the exit handlers copied from the test process.
        _exit(0);
    }
    EXPECT_TRUE(QelUpgrade(static_cast<uint32_t>(quick)).WaitForIETermination(20));
    waitpid(quick, nullptr, 0);
    // This child sleeps until a signal arrives, so the wait can only run out. It is then killed
    // and reaped so that it does not outlive the test.
    const pid_t slow = fork();
    ASSERT_GE(slow, 0);
    if (slow == 0) {
        pause();
        _exit(0);
    }
    EXPECT_FALSE(QelUpgrade(static_cast<uint32_t>(slow)).WaitForIETermination(1));
    kill(slow, SIGKILL);
    waitpid(slow, nullptr, 0);
}
