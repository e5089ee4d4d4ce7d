// Processes the program starts and waits for, and the words of a
// parameter text.
#include "maintenance/IMException.h"
#include "maintenance/WinProcess.h"
#include "MaintenanceFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>
#include <unistd.h>

using namespace QelMaintenance;

namespace {

TEST(MaintenanceProcesses, WaitsAndExitCodesOfRealChildren)
{
    WinProcess sleeper;
    sleeper.Start(L"/bin/sleep", std::vector<std::wstring>{L"5"}, L"/", false);
    EXPECT_FALSE(sleeper.WaitToClose(0));
    EXPECT_EQ(sleeper.GetExitCode(), 259u);
    ASSERT_EQ(::kill(static_cast<pid_t>(sleeper.GetPid()), SIGTERM), 0);
    EXPECT_TRUE(sleeper.WaitToClose(5));
    EXPECT_TRUE(sleeper.WaitToClose(0)); // ended stays ended

    WinProcess exits;
    exits.Start(L"/bin/sh", L"-c \"exit 3\"", L"", false);
    EXPECT_TRUE(exits.WaitToClose(5));
    EXPECT_EQ(exits.GetExitCode(), 3u);

    // A process that is gone (reaped) cannot be opened: 156.
    const uint32_t gone = exits.GetPid();
    WinProcess reopened;
    EXPECT_EQ(ErrorNumberOf([&] { reopened.Open(gone); }), 156);
    EXPECT_EQ(ErrorNumberOf([&] { reopened.Open(0); }), 156);

    WinProcess self;
    self.Open(static_cast<uint32_t>(::getpid()));
    EXPECT_FALSE(self.WaitToClose(0));
    EXPECT_EQ(self.GetExitCode(), 259u);
}

TEST(MaintenanceProcesses, FailuresRaiseTheirCodes)
{
    WinProcess none;
    EXPECT_EQ(ErrorNumberOf([&] { none.WaitToClose(0); }), 113);
    EXPECT_EQ(ErrorNumberOf([&] { none.GetExitCode(); }), 113);
    EXPECT_EQ(ErrorNumberOf([&] { none.GetOwner(); }), 113);
    // No search of PATH, no shell: a relative or missing program fails.
    EXPECT_EQ(ErrorNumberOf([&] { none.Start(L"sleep", L"1", L"", false); }), 111);
    // Below a fresh folder, so that nothing on the machine can be there.
    TempTree tree;
    const std::wstring missing = qelwin::Utf8ToWideLossy(tree.Path() + "/missing");
    EXPECT_EQ(ErrorNumberOf([&] { none.Start(missing + L"/program", L"", L"", false); }), 111);
    EXPECT_EQ(ErrorNumberOf([&] { none.Start(L"/bin/true", L"", missing, false); }), 111);
}

TEST(MaintenanceProcesses, OwnerOfAProcess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    WinProcess other;
    other.Start(L"/usr/bin/setpriv", L"--reuid=65534 --regid=65534 --clear-groups /bin/sleep 5", L"", false);
    // setpriv changes its user before it runs sleep: wait for that.
    for (int i = 0; i < 100 && other.GetOwner() != Sid::ForUser(65534); ++i)
        ::usleep(20000);
    EXPECT_EQ(other.GetOwner().ToString(), L"S-1-22-1-65534");
    ::kill(static_cast<pid_t>(other.GetPid()), SIGKILL);
    EXPECT_TRUE(other.WaitToClose(5));

    WinProcess self;
    self.OpenCurrentProcess();
    EXPECT_EQ(self.GetOwner(), Sid::Administrators());
}

TEST(MaintenanceProcesses, ParameterWords)
{
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> words;
    } cases[] = {
        {L"", {}},
        {L"  a\tb\r\nc ", {L"a", L"b", L"c"}},
        {L"-pp \"/opt/Qel Tarnel/\" -x", {L"-pp", L"/opt/Qel Tarnel/", L"-x"}},
        {L"a\"b c\"d \"\"", {L"ab cd", L""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitParameters(c.text), c.words) << c.text;
}

} // namespace
