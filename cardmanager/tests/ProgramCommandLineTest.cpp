// The card manager's command line, run as the program on a private X
// server: bad options end in the critical box and status 255, the update
// mode without updates ends at once, and the PIN mode writes the PIN (and
// nothing else) to standard output.
#include "ProgramDataFixture.h"
#include "ProgramRun.h"

#include <QDir>

#include <sstream>

namespace {

const std::string kScreen = "1024x768x24";

std::string ShotPath(const std::string& name)
{
    const std::string folder = std::string(QEL_BINARY_DIR) + "/cardmanager/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder + "/" + name + ".png";
}

class ProgramCommandLineTest : public ProgramDataFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::XvfbEnvironment::Display().empty());
        ProgramDataFixture::SetUp();
        // File logging on, so that the log can be searched for the PIN.
        WriteIni("[Minidriver]\nLogLevel=5\n[Global]\nLangID=1033\n");
    }
    std::string OutputPath() const { return Folder() + "/stdout.txt"; }
    std::string ErrorPath() const { return Folder() + "/stderr.txt"; }
    pid_t Start(std::vector<std::string> args)
    {
        args.insert(args.begin(), QEL_TARNELMGR);
        return ProgramRun::Start(args, OutputPath(), ErrorPath());
    }
    // The lines of standard error that come from the QML documents (their
    // messages name the document, "qrc:/...").
    std::string QmlMessages() const
    {
        std::istringstream lines(ReadFile(ErrorPath()));
        std::string line, found;
        while (std::getline(lines, line))
            if (line.find("qrc:") != std::string::npos || line.find("TypeError") != std::string::npos)
                found += line + "\n";
        return found;
    }
};

TEST_F(ProgramCommandLineTest, BadOptionsShowTheCriticalBoxAndEndWith255)
{
    const struct {
        std::vector<std::string> args;
        const char* shot;
    } cases[] = {
        {{"--CertDelWizard"}, "cmdline_missing_value"},
        {{"--pin", "--CertDelWizard"}, "cmdline_missing_value_last"},
        {{"-pin"}, "cmdline_one_dash"},
        {{"--unknown"}, "cmdline_unknown"},
    };
    for (const auto& c : cases) {
        const pid_t pid = Start(c.args);
        ASSERT_GT(pid, 0);
        // The screenshot kept shows the box.
        const std::string box = ProgramRun::FindWindow("Tarnel", ShotPath(c.shot));
        EXPECT_FALSE(box.empty()) << c.shot;
        EXPECT_EQ(0, TestSupport::WindowsTitled("Enter PIN")) << c.shot;
        if (!box.empty())
            ProgramRun::Keys(box, {"key Return"});
        EXPECT_EQ(255, ProgramRun::WaitExit(pid)) << c.shot;
        EXPECT_EQ("", ReadFile(OutputPath())) << c.shot;
    }
}

TEST_F(ProgramCommandLineTest, UpdateWithoutTheSettingEndsAtOnce)
{
    const pid_t pid = Start({"--update"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    EXPECT_EQ("", ReadFile(OutputPath()));
}

TEST_F(ProgramCommandLineTest, StrayArgumentOpensTheMainWindow)
{
    // No module and so no reader: the main window asks for a reader at once.
    const pid_t pid = Start({"stray"});
    ASSERT_GT(pid, 0);
    const std::string box = ProgramRun::FindWindow("No Card Reader", ShotPath("cmdline_main_no_reader"));
    EXPECT_FALSE(box.empty());
    EXPECT_GE(TestSupport::WindowsTitled("Tarnel"), 1);
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
}

TEST_F(ProgramCommandLineTest, PinModeWritesOnlyThePin)
{
#if defined(__SANITIZE_ADDRESS__)
    // Typing into the PIN field leaves 112 bytes of an input-method plugin
    // that Qt unloads before exit; their stacks end in a module that no
    // longer exists, so no suppression can name them. Leaks are reported
    // here without failing the program; the other modes check them.
    const char* lsan = getenv("LSAN_OPTIONS");
    setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":exitcode=0").c_str(), 1);
#endif
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> keys;
        int status;
        const char* output;
    } cases[] = {
        {{"--pin"}, {"type 1234", "key Return"}, 0, "1234"},
        // The first mode wins.
        {{"--pin", "--update"}, {"type 987654", "key Return"}, 0, "987654"},
        {{"--pin"}, {"type 1234", "key Escape"}, 255, ""},
        // Too short for the PIN rules: Ok stays disabled, Return does nothing.
        {{"--pin"}, {"type 12", "key Return", "key Escape"}, 255, ""},
    };
    for (const auto& c : cases) {
        const pid_t pid = Start(c.args);
        ASSERT_GT(pid, 0);
        const std::string dialog = ProgramRun::FindWindow("Enter PIN", ShotPath("cmdline_pin"));
        EXPECT_FALSE(dialog.empty()) << c.keys.front();
        if (!dialog.empty())
            ProgramRun::Keys(dialog, c.keys);
        EXPECT_EQ(c.status, ProgramRun::WaitExit(pid)) << c.keys.front();
        EXPECT_EQ(c.output, ReadFile(OutputPath())) << c.keys.front();
        // The windows go before what their texts are bound to.
        EXPECT_EQ("", QmlMessages()) << c.keys.front();
    }
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("openPinWindow: opening pin window"));
    EXPECT_EQ(std::string::npos, log.find("1234"));
    EXPECT_EQ(std::string::npos, log.find("987654"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment(kScreen));
    return RUN_ALL_TESTS();
}
