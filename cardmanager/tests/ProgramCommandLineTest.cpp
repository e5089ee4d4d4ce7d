// The card manager's command line, run as the program on a private X
// server: bad options end in the critical box and status 255, the update
// mode without updates ends at once, the PIN mode writes the PIN (and
// nothing else) to standard output; the reader selection over the
// scripted module of the certificate manager's tests, and (in the pcscd
// test) over our module and the simulated card.
#include "ProgramDataFixture.h"
#include "ProgramRun.h"

#include "testsupport/SoftHsm.h"
#include "testsupport/ScreenshotFolder.h"
#include "tsa/PeerProcess.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kScreen = "1024x768x24";

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ShotPath(const std::string& name)
{
    return (TestSupport::ScreenshotFolder(std::string(QEL_BINARY_DIR) + "/cardmanager/screenshots") / (name + ".png"))
        .string();
}

class ProgramCommandLineTest : public ProgramDataFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::XvfbEnvironment::Display().empty());
        ProgramDataFixture::SetUp();
        // File logging on, so that the log can be searched for the PIN; the
        // PIN typed on the keyboard.
        WriteIni("[Minidriver]\nLogLevel=5\nKeyboardType=0\n[Global]\nLangID=1033\n");
    }
    std::string OutputPath() const { return Folder() + "/stdout.txt"; }
    std::string ErrorPath() const { return Folder() + "/stderr.txt"; }
    pid_t Start(std::vector<std::string> args)
    {
        args.insert(args.begin(), QEL_TARNELMGR);
        return ProgramRun::Start(args, OutputPath(), ErrorPath());
    }
    // Whether the program's log holds `line` within the deadline.
    bool LogHolds(const std::string& line, std::chrono::seconds deadline = std::chrono::seconds(30)) const
    {
        return MissingFromLog({line}, deadline).empty();
    }
    // The lines the program's log still lacks at the deadline, one a line.
    std::string MissingFromLog(const std::vector<std::string>& lines, std::chrono::seconds deadline) const
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const std::string log = ReadFile(Folder() + "/Tarnel.log");
            std::string missing;
            for (const std::string& line : lines)
                if (log.find(line) == std::string::npos)
                    missing += line + "\n";
            if (missing.empty() || std::chrono::steady_clock::now() >= end)
                return missing;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static void Click(const std::string& window, int x, int y)
    {
        TestSupport::CaptureCommand("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " +
                                    std::to_string(y) + " click 1 2>&1");
    }
    // Chooses the first reader in the start's reader choice (its screenshot
    // kept as `shot`); false when no choice came.
    bool ChooseFirstReader(const std::string& shot)
    {
        const std::string choice = ProgramRun::FindWindow("Choose card reader", ShotPath(shot));
        if (choice.empty())
            return false;
        // The first reader's button, below the title row.
        Click(choice, 250, 83);
        return true;
    }
    // The main window once the card's load has ended (its screenshot kept as
    // `shot`); empty when it did not within a minute.
    std::string LoadedMainWindow(const std::string& shot)
    {
        if (!LogHolds(kLoadEnded, std::chrono::seconds(60)))
            return std::string();
        return ProgramRun::FindWindow("^Tarnel$", ShotPath(shot));
    }
    // The log's lines of a card's load (the start already drops an empty
    // card information: only the load's own result counts).
    static constexpr const char* kLoadEnded = "onLoadCardFinished: load result 1, reader selected: 1";
    static std::vector<std::string> LoadLines()
    {
        return {"setReader: Setting slot at index 0 as active", "setContainers: changing Containers instance",
                kLoadEnded};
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
    // The box is a widget: the program runs without GL integration, so that
    // no GL driver is loaded for it. Mesa's software driver (swrast_dri.so,
    // loaded through Qt's GLX integration) keeps 128 bytes that only its
    // unloading at exit orphans, in a module the leak checker can then no
    // longer name.
    const std::string integration = Env("QT_XCB_GL_INTEGRATION");
    const bool hadIntegration = std::getenv("QT_XCB_GL_INTEGRATION") != nullptr;
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    struct Restore {
        const std::string& value;
        bool had;
        ~Restore() { had ? setenv("QT_XCB_GL_INTEGRATION", value.c_str(), 1) : unsetenv("QT_XCB_GL_INTEGRATION"); }
    } restore{integration, hadIntegration};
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
        EXPECT_EQ(255, ProgramRun::WaitExit(pid)) << c.shot << "\n" << ReadFile(ErrorPath());
        EXPECT_EQ("", ReadFile(OutputPath())) << c.shot;
    }
}

TEST_F(ProgramCommandLineTest, UpdateWithoutTheSettingEndsAtOnce)
{
    const pid_t pid = Start({"--update"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    EXPECT_EQ("", ReadFile(OutputPath()));
    // Neither a window nor the update check.
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("Distribution parameters: "));
    EXPECT_EQ(std::string::npos, log.find(": opening"));
    EXPECT_EQ(std::string::npos, log.find("QelUpdate - "));
}

TEST_F(ProgramCommandLineTest, StrayArgumentOpensTheMainWindow)
{
    // No module and so no reader: the main window is shown and asks for a
    // reader at once.
    const pid_t pid = Start({"stray"});
    ASSERT_GT(pid, 0);
    const std::string box = ProgramRun::FindWindow("No Card Reader", ShotPath("cmdline_main_no_reader"));
    EXPECT_FALSE(box.empty());
    EXPECT_FALSE(ProgramRun::FindWindow("^Tarnel$", ShotPath("cmdline_main_window")).empty());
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
        EXPECT_FALSE(dialog.empty()) << c.keys.front() << "\n" << ReadFile(ErrorPath());
        if (!dialog.empty())
            ProgramRun::Keys(dialog, c.keys);
        EXPECT_EQ(c.status, ProgramRun::WaitExit(pid)) << c.keys.front();
        EXPECT_EQ(c.output, ReadFile(OutputPath())) << c.keys.front();
        // The windows go before what their texts are bound to.
        EXPECT_EQ("", QmlMessages()) << c.keys.front();
    }
    // At the default keyboard setting the PIN is entered on the on-screen
    // keyboard only: typed keys do not reach the field.
    WriteIni("[Minidriver]\nLogLevel=5\n[Global]\nLangID=1033\n");
    const pid_t pid = Start({"--pin"});
    ASSERT_GT(pid, 0);
    const std::string dialog = ProgramRun::FindWindow("Enter PIN", ShotPath("cmdline_pin_on_screen_keyboard"));
    EXPECT_FALSE(dialog.empty());
    if (!dialog.empty())
        ProgramRun::Keys(dialog, {"type 1234", "key Return", "key Escape"});
    EXPECT_EQ(255, ProgramRun::WaitExit(pid));
    EXPECT_EQ("", ReadFile(OutputPath()));

    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("openPinWindow: opening pin window"));
    EXPECT_NE(std::string::npos, log.find("PINDialog(): virtual keyboard: 1"));
    EXPECT_EQ(std::string::npos, log.find("1234"));
    EXPECT_EQ(std::string::npos, log.find("987654"));
}

// The PIN-pad mode shows the prompt (400 pixels wide, no PIN field); the
// caller ends the program once the reader is done.
TEST_F(ProgramCommandLineTest, PinPadModeShowsThePrompt)
{
    const pid_t pid = Start({"--pinpad"});
    ASSERT_GT(pid, 0);
    const std::string prompt = ProgramRun::FindWindow("Enter PIN", ShotPath("cmdline_pinpad"));
    ASSERT_FALSE(prompt.empty());
    EXPECT_NE(std::string::npos,
              TestSupport::CaptureCommand("xdotool getwindowgeometry " + prompt).find("Geometry: 400x"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
    EXPECT_EQ("", ReadFile(OutputPath()));
    EXPECT_EQ("", QmlMessages());
}

// The program over the scripted module of the certificate manager's tests,
// loaded in place of ours: at most one reader, a card in it until the file
// `pulled` appears.
class ScriptedReaderProgramTest : public ProgramCommandLineTest {
protected:
    pid_t StartWithReader(const std::string& reader, const std::string& pulled = std::string())
    {
        const std::string libraryPath = Env("LD_LIBRARY_PATH");
        ::setenv("LD_LIBRARY_PATH",
                 (std::string(QEL_READER_MODULE_DIR) + (libraryPath.empty() ? "" : ":" + libraryPath)).c_str(), 1);
        ::setenv("QEL_FAKE_READER", reader.c_str(), 1);
        ::setenv("QEL_FAKE_PULLED", pulled.c_str(), 1);
        const pid_t pid = Start({});
        ::setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
        ::unsetenv("QEL_FAKE_READER");
        ::unsetenv("QEL_FAKE_PULLED");
        return pid;
    }
};

TEST_F(ScriptedReaderProgramTest, NoReaderGivesTheMessageAndNoRequest)
{
    const pid_t pid = StartWithReader("");
    ASSERT_GT(pid, 0);
    const std::string box = ProgramRun::FindWindow("No Card Reader", ShotPath("program_no_reader"));
    EXPECT_FALSE(box.empty());
    EXPECT_EQ(0, TestSupport::WindowsTitled("Initialization failed"));
    EXPECT_EQ(0, TestSupport::WindowsTitled("Choose card reader"));
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("selectReader: No slot found."));
    EXPECT_EQ(std::string::npos, log.find("setReader"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
}

// One reader: chosen at start without a window, reported disconnected
// when F5 reloads it after the card was pulled, and offered in the choice
// window, as its only button, on the user's request.
TEST_F(ScriptedReaderProgramTest, OneReaderAtStartPulledAndOnRequest)
{
    const std::string pulled = Folder() + "/pulled";
    const pid_t pid = StartWithReader("Fake Reader 0", pulled);
    ASSERT_GT(pid, 0);
    const std::string main = ProgramRun::FindWindow("^Tarnel$", ShotPath("program_one_reader"));
    ASSERT_FALSE(main.empty());
    EXPECT_TRUE(LogHolds(kLoadEnded));
    std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("selectReader: One slot found. Setting this slot as active."));
    EXPECT_EQ(0, TestSupport::WindowsTitled("Choose card reader"));

    WriteFile(pulled, "");
    ProgramRun::Keys(main, {"key F5"});
    const std::string box = ProgramRun::FindWindow("Card reader disconnected", ShotPath("program_reader_disconnected"));
    EXPECT_FALSE(box.empty());
    log = ReadFile(Folder() + "/Tarnel.log");
    const std::string request = "setReaderInternal: selected slot index";
    EXPECT_EQ(log.find(request), log.rfind(request)) << "the pulled card was loaded again";
    EXPECT_EQ(0, TestSupport::WindowsTitled("No card inserted"));
    if (!box.empty())
        ProgramRun::Keys(box, {"key Return"});

    // The card view's reader button.
    Click(main, 523, 138);
    const std::string choice = ProgramRun::FindWindow("Choose card reader", ShotPath("program_one_reader_choice"));
    EXPECT_FALSE(choice.empty());
    EXPECT_TRUE(LogHolds("selectReader: Two or more slots found. Displaying slot selection window."));
    EXPECT_TRUE(LogHolds("selectReader: reader buttons: 1\n"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
}

// The program over our module and the simulated card of the pcscd test.
class SimulatedCardProgramTest : public ProgramCommandLineTest {
protected:
    void SetUp() override
    {
        if (Env("CARDSIM_READER_1").empty())
            GTEST_SKIP() << "runs in the pcscd test";
        ProgramCommandLineTest::SetUp();
        WriteIni("[Minidriver]\nLogLevel=5\n[Global]\nLangID=1033\n[Core]\nConnectTimeout=10000\n"
                 "Starcos37StaticMacKey=" +
                 Env("CARDSIM_37_MAC_KEY") + "\nStarcos37StaticEncKey=" + Env("CARDSIM_37_ENC_KEY") +
                 "\nTerminalSerialNumber=" + Env("CARDSIM_SN_IFD") + "\n");
    }
    // The program loads our module by its library name.
    pid_t StartOverOurModule(const std::vector<std::string>& args)
    {
        const std::string libraryPath = Env("LD_LIBRARY_PATH");
        ::setenv("LD_LIBRARY_PATH",
                 (std::string(QEL_PKCS11_DIR) + (libraryPath.empty() ? "" : ":" + libraryPath)).c_str(), 1);
        const pid_t pid = Start(args);
        ::setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
        return pid;
    }
};

// The start offers both readers of the simulated reader entry; choosing
// the first hands it to the worker thread, which loads its card.
TEST_F(SimulatedCardProgramTest, ReaderChosenAtStartLoadsTheSimulatedCard)
{
    const pid_t pid = StartOverOurModule({});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ChooseFirstReader("program_reader_choice"));
    // The card's data reaches the model on its own thread.
    EXPECT_EQ("", MissingFromLog(LoadLines(), std::chrono::seconds(30)));
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("selectReader: Two or more slots found. Displaying slot selection window."));
    EXPECT_NE(std::string::npos, log.find("selectReader: reader buttons: 2\n"));
    EXPECT_GE(TestSupport::WindowsTitled("Tarnel"), 1);
    TestSupport::SaveScreenshot(ShotPath("program_reader_loaded"));
    EXPECT_EQ(0, TestSupport::WindowsTitled("Error"));
    EXPECT_EQ(0, TestSupport::WindowsTitled("Card not present"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
    EXPECT_EQ("", QmlMessages());
}

// A PKCS#12 file whose key derivations add up to the reader's bound (a
// second or more of work) is read on the worker thread: while it is, the
// busy indicator shows and turns (its window's pictures differ), then the
// import goes on (the card holds no issuer of the file's certificate).
TEST_F(SimulatedCardProgramTest, KeyFileAtTheBoundIsReadWhileTheWindowsRepaint)
{
    const std::string dir = Folder();
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "bound.key",
                                           "-subj", "/CN=Bound Holder", "-days", "5", "-out", "bound.crt"}));
    // Two encryptions (PBKDF2-HMAC-SHA256, 12 units an iteration) and the
    // MAC (SHA-512, 13 units), near the bound together (a tenth of it in
    // the sanitizers' build, whose interceptors slow OpenSSL's derivations
    // down many times).
#if defined(__SANITIZE_ADDRESS__)
    const std::string iterations = "43000";
#else
    const std::string iterations = "430000";
#endif
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"pkcs12", "-export", "-inkey", "bound.key", "-in", "bound.crt", "-passout",
                                           "pass:pw", "-iter", iterations, "-macalg", "sha512", "-out", "bound.pfx"}));
    // The file chooser opens in the program's working folder.
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    const pid_t pid = StartOverOurModule({});
    std::filesystem::current_path(here);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ChooseFirstReader("program_bound_choice"));
    const std::string main = LoadedMainWindow("program_bound_loaded");
    ASSERT_FALSE(main.empty()) << ReadFile(Folder() + "/Tarnel.log");
    Click(main, 157, 128);
    Click(main, 653, 138);
    const std::string chooser = ProgramRun::FindWindow("Import key pair", ShotPath("program_bound_chooser"));
    ASSERT_FALSE(chooser.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(chooser, {"type bound.pfx"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TestSupport::SaveScreenshot(ShotPath("program_bound_typed"));
    // The first Return may take the name's completion only.
    std::string password;
    for (int tries = 0; tries < 3 && password.empty(); ++tries) {
        ProgramRun::Keys(chooser, {"key Return"});
        password = TestSupport::WaitForDrawnWindow("Enter Password", ShotPath("program_bound_password"), 5);
    }
    ASSERT_FALSE(password.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(password, {"type pw", "key Return"});
    // The busy indicator's pictures until the import's answer shows: each of
    // the window alone, read straight from the server (a whole screenshot
    // takes longer than a fast machine takes for the file).
    std::set<std::string> pictures;
    std::string shot = ShotPath("program_bound_reading");
    shot.replace(shot.size() - 4, 4, ".xwd");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    auto busyWindow = [] {
        std::string id = TestSupport::CaptureCommand(
            "xdotool search --onlyvisible --name 'Operation in progress' 2>/dev/null | head -1");
        id.erase(id.find_last_not_of(" \n") + 1);
        return id;
    };
    while (TestSupport::WindowsTitled("Error") == 0 && std::chrono::steady_clock::now() < end) {
        // Shown before the picture and still after it.
        const std::string busy = busyWindow();
        if (busy.empty())
            continue;
        const std::string picture = TestSupport::CaptureCommand("xwd -silent -id " + busy + " -out '" + shot +
                                                                "' 2>/dev/null && md5sum <'" + shot + "'");
        if (!picture.empty() && busyWindow() == busy)
            pictures.insert(picture);
    }
    EXPECT_GE(pictures.size(), 2u) << ReadFile(Folder() + "/Tarnel.log");
    const std::string box = ProgramRun::FindWindow("^Error$", ShotPath("program_bound_answer"));
    ASSERT_FALSE(box.empty()) << ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, ReadFile(Folder() + "/Tarnel.log").find("importFromPFX: Issuer's certificate is not present"))
        << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(box, {"key Return"});
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
    EXPECT_EQ("", QmlMessages());
}

// The program over softhsm2 under our module's library name: the reader
// chosen at the start, the token's items loaded into the model.
class SoftHsmProgramTest : public ProgramCommandLineTest {
protected:
    void SetUp() override
    {
        ProgramCommandLineTest::SetUp();
        SoftHsm::InitToken("program");
        const std::string dir = files_.Path();
        ASSERT_TRUE(TestSupport::GenerateKeyFile(dir, "rsa2048", "key.pem"));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-new", "-key", "key.pem", "-subj",
                                               "/CN=Program Holder", "-days", "5", "-outform", "DER", "-out",
                                               "cert.der"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"pkey", "-in", "key.pem", "-pubout", "-outform", "DER", "-out",
                                               "pub.der"}));
        for (const char* written : {"pub.der --type pubkey --id 0c01", "cert.der --type cert --id 0c01"})
            ASSERT_NE(std::string::npos,
                      SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                   " --token-label program --login --pin " + SoftHsm::kPin + " --write-object " +
                                   dir + "/" + written + " --label item 2>&1; echo rc=$?")
                          .find("rc=0"));
        std::filesystem::create_directories(dir + "/module");
        std::filesystem::create_symlink(SoftHsm::kModule, dir + "/module/libQelTarnelPkcs11.so");
    }
    void TearDown() override
    {
        SoftHsm::Remove();
        ProgramCommandLineTest::TearDown();
    }
    pid_t StartOverSoftHsm()
    {
        const std::string libraryPath = Env("LD_LIBRARY_PATH");
        ::setenv("LD_LIBRARY_PATH",
                 (files_.Path() + "/module" + (libraryPath.empty() ? "" : ":" + libraryPath)).c_str(), 1);
        const pid_t pid = Start({});
        ::setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
        return pid;
    }

    TestSupport::TempDir files_;
};

TEST_F(SoftHsmProgramTest, ReaderChosenAtStartLoadsTheToken)
{
    const pid_t pid = StartOverSoftHsm();
    ASSERT_GT(pid, 0);
    // The token and softhsm2's free slot.
    ASSERT_TRUE(ChooseFirstReader("program_softhsm_choice")) << ReadFile(ErrorPath());
    EXPECT_EQ("", MissingFromLog(LoadLines(), std::chrono::seconds(30)));
    TestSupport::SaveScreenshot(ShotPath("program_softhsm_loaded"));
    EXPECT_GE(TestSupport::WindowsTitled("Tarnel"), 1);
    EXPECT_EQ(0, TestSupport::WindowsTitled("Error"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
    EXPECT_EQ("", QmlMessages());
}

// The machine's policy asks for PINs of eight digits while the card's has
// six (its own pcscd test, as the card keeps the new PIN): after the
// reader's choice the program asks for the PIN change, takes the typed
// PINs and loads the card; the card then takes the new PIN.
class ForcedPinProgramTest : public SimulatedCardProgramTest {
protected:
    void SetUp() override
    {
        if (Env("QEL_FORCED_PIN_TEST").empty())
            GTEST_SKIP() << "runs in its own pcscd test";
        SimulatedCardProgramTest::SetUp();
        WriteIni(ReadFile(IniPath()) + "MinPinLength=8\n[Minidriver]\nKeyboardType=0\n");
    }
};

TEST_F(ForcedPinProgramTest, PolicyAsksForThePinChangeBeforeTheLoad)
{
    const pid_t pid = StartOverOurModule({});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ChooseFirstReader("program_forced_pin_choice"));
    const std::string question = ProgramRun::FindWindow("Forced PIN change", ShotPath("program_forced_pin_question"));
    ASSERT_FALSE(question.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(question, {"key Return"});
    const std::string change = ProgramRun::FindWindow("PIN change", ShotPath("program_forced_pin_change"));
    ASSERT_FALSE(change.empty());
    // Each field passes the focus on once it holds its longest PIN; the
    // new PIN is as long as the policy's shortest.
    ProgramRun::Keys(change, {"type 123456", "key Tab", "type 12345678", "key Tab", "type 12345678"});
    TestSupport::SaveScreenshot(ShotPath("program_forced_pin_typed"));
    ProgramRun::Keys(change, {"key Return"});
    // The load ends after the model took the card's containers.
    EXPECT_EQ("", MissingFromLog({"setContainers: changing Containers instance", kLoadEnded}, std::chrono::seconds(30)));
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    TestSupport::SaveScreenshot(ShotPath("program_forced_pin_loaded"));
    EXPECT_EQ(0, TestSupport::WindowsTitled("Error"));
    EXPECT_EQ(std::string::npos, log.find("12345678"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
    EXPECT_EQ("", QmlMessages());
    // The card takes the new PIN.
    const std::string tool = TestSupport::CaptureCommand(
        SoftHsm::ToolPrefix() + "pkcs11-tool --module " QEL_PKCS11_DIR
                                "/libQelTarnelPkcs11.so --slot-index 0 --login --pin 12345678 "
                                "--list-objects >/dev/null 2>&1; echo rc=$?");
    EXPECT_NE(std::string::npos, tool.find("rc=0")) << tool;
}

// The removal wizard for a reader the module does not offer: the message
// names it, and the program ends once it is closed, without a wizard page
// (with Qt's GLib dispatcher on, Qt's loop runs GLib's main context, which
// our module's dialog thread then leaves to it: the module's finalisation
// does not wait for ever).
TEST_F(SimulatedCardProgramTest, WizardForAReaderBesideTheSimulatedCard)
{
    const std::string name = Env("CARDSIM_READER_1") + " 99";
    ::setenv("QT_NO_GLIB", "", 1);
    const pid_t pid = StartOverOurModule({"--CertDelWizard", name});
    ::unsetenv("QT_NO_GLIB");
    ASSERT_GT(pid, 0);
    const std::string box = ProgramRun::FindWindow("Card reader not found", ShotPath("program_wizard_unknown_reader"));
    if (box.empty()) {
        const std::string windows = TestSupport::CaptureCommand(
            "for w in $(xdotool search --name .); do echo \"$(xdotool getwindowname $w) $(xwininfo -id $w | grep -e 'Map State' -e Absolute -e Width -e Height | tr '\\n' ' ')\"; done");
        TestSupport::SaveScreenshot(ShotPath("program_wizard_unknown_reader_failed"));
        const int status = ProgramRun::WaitExit(pid, std::chrono::seconds(1));
        FAIL() << "no message; status " << status << "\n" << windows << ReadFile(Folder() + "/Tarnel.log") << ReadFile(ErrorPath());
    }
    EXPECT_EQ(0, TestSupport::WindowsTitled("Initialization failed"));
    ProgramRun::Keys(box, {"key Return"});
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("openCertDelWizard: opening CertDelWizard window"));
    // The loading ends there: no reader found.
    EXPECT_NE(std::string::npos, log.find("selectReaderByName: load result 4\n"));
    EXPECT_EQ(std::string::npos, log.find("setReader: Setting slot at index"));
    EXPECT_EQ("", QmlMessages());
}

// The eSign card whose qualified slots are all taken, with the loopback
// stand-in of the authority's lookup service (over the test PKI), whose
// path a test chooses; each in its own pcscd test, named by `variable`.
class LookupServiceProgramTest : public SimulatedCardProgramTest {
protected:
    void StartService(const char* variable, const std::string& path)
    {
        if (Env(variable).empty())
            GTEST_SKIP() << "runs in its own pcscd test";
        SimulatedCardProgramTest::SetUp();
        const std::string pki = QelTesting::TsaPkiDirectory();
        server_ = std::make_unique<QelTesting::PeerProcess>(
            std::vector<std::string>{"python3", QEL_LOOKUP_SERVER, pki + "/server.pem", pki + "/server.key"},
            Folder());
        ::setenv("QEL_TRUST_BUNDLE", (pki + "/root.pem").c_str(), 1);
        WriteIni(ReadIni() + "[Minidriver]\nKeyboardType=0\n[Manager]\nGetCert4CardUrl=https://127.0.0.1:" +
                 std::to_string(server_->Port()) + path + "\n");
    }
    void TearDown() override
    {
        ::unsetenv("QEL_TRUST_BUNDLE");
        server_.reset();
        SimulatedCardProgramTest::TearDown();
    }
    // Starts the program and shows the personal section of the card's main
    // window, kept in main_ (empty when it did not come).
    pid_t StartInPersonalSection(const std::string& shot)
    {
        const pid_t pid = StartOverOurModule({});
        if (pid > 0 && ChooseFirstReader(shot + "_choice"))
            main_ = LoadedMainWindow(shot + "_loaded");
        if (!main_.empty())
            Click(main_, 157, 128);
        return pid;
    }
    // Opens the removal wizard of the personal section; its window id.
    static std::string OpenWizard(const std::string& main, const std::string& shot)
    {
        // A synchronous move to where the pointer already is waits for a
        // motion that never comes: away first (the last opening's click).
        TestSupport::CaptureCommand("xdotool mousemove --sync 1 1 2>&1");
        Click(main, 792, 138);
        return ProgramRun::FindWindow("removal wizard", ShotPath(shot));
    }
    // How many times the log holds `line`.
    int LogCount(const std::string& line) const
    {
        const std::string log = ReadFile(Folder() + "/Tarnel.log");
        int count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }
    // Quits through the main window's close button (the window moved
    // left, so that the button is on the screen).
    static void CloseMainWindow(const std::string& main)
    {
        TestSupport::CaptureCommand("xdotool windowmove --sync " + main + " -200 0 2>&1");
        Click(main, 1122, 25);
    }
    // The window's text as tesseract reads it off the screenshot `shot`
    // (the window cropped and enlarged).
    std::string ReadWindow(const std::string& window, const std::string& shot) const
    {
        const std::string geometry = TestSupport::CaptureCommand("xdotool getwindowgeometry --shell " + window);
        auto field = [&geometry](const std::string& name) {
            const size_t at = geometry.find(name + "=");
            return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
        };
        const int x = std::max(0, field("X")), y = std::max(0, field("Y"));
        const int width = std::min(field("WIDTH"), 1024 - x), height = std::min(field("HEIGHT"), 768 - y);
        const std::string crop = Folder() + "/window.png";
        TestSupport::CaptureCommand("convert '" + shot + "' -crop " + std::to_string(width) + "x" +
                                    std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                    " +repage -resize 200% '" + crop + "' 2>&1");
        return TestSupport::CaptureCommand("tesseract '" + crop + "' - 2>/dev/null");
    }
    // The first visible window whose name matches `pattern`; empty when
    // there is none.
    static std::string VisibleWindow(const std::string& pattern)
    {
        std::string window = TestSupport::CaptureCommand("timeout 5 xdotool search --onlyvisible --name '" + pattern +
                                                         "' 2>/dev/null | head -n 1");
        while (!window.empty() && (window.back() == '\n' || window.back() == ' '))
            window.pop_back();
        return window;
    }
    // Saves the window's own image, enlarged for the reader, as `shot` (a
    // read of the screen's root leaves a window shown over another of the
    // program's black here, until that other one is drawn again).
    static void SaveOwnImage(const std::string& window, const std::string& shot)
    {
        TestSupport::CaptureCommand("xwd -silent -id " + window + " | convert xwd:- -resize 200% '" + shot + "' 2>&1");
    }
    // The window whose name matches `pattern` once its own image is no
    // longer black (then kept as `shot`); empty when none was drawn within
    // `seconds`. One read of the image a try: the lookup's stall bound runs
    // meanwhile.
    static std::string OwnDrawnWindow(const std::string& pattern, const std::string& shot, int seconds = 40)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const std::string window = VisibleWindow(pattern);
            if (!window.empty() &&
                std::atof(TestSupport::CaptureCommand("xwd -silent -id " + window +
                                                      " | convert xwd:- -colorspace Gray -format '%[fx:mean]' "
                                                      "info: 2>/dev/null")
                              .c_str()) > 0.2) {
                SaveOwnImage(window, shot);
                return window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    }
    // The window whose name matches `pattern`, its own image (kept as
    // `shot`) read by tesseract into `read` until that holds `text` or
    // `seconds` have passed; empty when no such window was there.
    static std::string ReadOwnImage(const std::string& pattern, const std::string& text, const std::string& shot,
                                    std::string& read, int seconds = 40)
    {
        std::string window;
        read.clear();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (read.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            window = VisibleWindow(pattern);
            if (window.empty())
                continue;
            SaveOwnImage(window, shot);
            read = TestSupport::CaptureCommand("tesseract '" + shot + "' - 2>/dev/null");
        }
        return window;
    }
    // Waits until no window's name holds `title` (at most `seconds`); false
    // when one is still there.
    static bool GoneWithin(const std::string& title, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (TestSupport::WindowsTitled(title) > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return TestSupport::WindowsTitled(title) == 0;
    }
    static constexpr const char* kLookupStarted = "GetCertForKeys: Starting in worker thread.";

    std::unique_ptr<QelTesting::PeerProcess> server_;
    std::string main_;
};

// The service silent (its own pcscd test): the removal wizard is drawn at
// once, though every pair's lookup hangs, and a PIN change started
// meanwhile runs on the card and completes; the program then quits with
// the lookups still under way.
class SilentLookupProgramTest : public LookupServiceProgramTest {
protected:
    void SetUp() override { StartService("QEL_SILENT_LOOKUP_TEST", "/silent"); }
};

TEST_F(SilentLookupProgramTest, WizardIsDrawnAndAPinChangeCompletesWhileTheLookupsHang)
{
    const pid_t pid = StartOverOurModule({});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ChooseFirstReader("program_silent_choice"));
    const std::string main = LoadedMainWindow("program_silent_loaded");
    ASSERT_FALSE(main.empty()) << ReadFile(Folder() + "/Tarnel.log");

    // The personal section's key removal wizard: every pair asks the
    // silent service, and the window shows all the same.
    Click(main, 157, 128);
    const auto asked = std::chrono::steady_clock::now();
    Click(main, 792, 138);
    const std::string shot = ShotPath("program_silent_wizard");
    // The sanitizers' build draws several times slower.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kDrawSeconds = 15;
#else
    constexpr int kDrawSeconds = 3;
#endif
    const std::string wizard = TestSupport::WaitForDrawnWindow("removal wizard", shot, kDrawSeconds);
    ASSERT_FALSE(wizard.empty()) << "no wizard within " << kDrawSeconds << " s\n" << ReadFile(Folder() + "/Tarnel.log");
    // Its title bar, enlarged for the reader, read until the wizard is
    // painted over the main window.
    const std::string geometry = TestSupport::CaptureCommand("xdotool getwindowgeometry --shell " + wizard);
    auto field = [&geometry](const std::string& name) {
        const size_t at = geometry.find(name + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    const std::string title = Folder() + "/title.png";
    std::string read;
    for (;;) {
        TestSupport::CaptureCommand("convert '" + shot + "' -crop " + std::to_string(field("WIDTH")) + "x46+" +
                                    std::to_string(field("X")) + "+" + std::to_string(field("Y")) +
                                    " +repage -resize 200% '" + title + "' 2>&1");
        read = TestSupport::CaptureCommand("tesseract '" + title + "' - 2>/dev/null");
        if (read.find("Key and certificate removal wizard") != std::string::npos ||
            std::chrono::steady_clock::now() - asked > std::chrono::seconds(kDrawSeconds))
            break;
        TestSupport::SaveScreenshot(shot);
    }
    const auto drawn = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_NE(std::string::npos, read.find("Key and certificate removal wizard")) << read;
    EXPECT_LE(drawn.count(), kDrawSeconds * 1000);
    EXPECT_TRUE(LogHolds("GetCertForKeys: Starting", std::chrono::seconds(10)));
    ProgramRun::Keys(wizard, {"key Escape"});
    // Clicks on the main window reach it only once the modal wizard is gone.
    ASSERT_TRUE(GoneWithin("removal wizard")) << ReadFile(Folder() + "/Tarnel.log");

    // The lookups still hang; the card changes its PIN meanwhile.
    Click(main, 143, 338);
    Click(main, 628, 138);
    const std::string change = ProgramRun::FindWindow("PIN change", ShotPath("program_silent_pin_change"));
    ASSERT_FALSE(change.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(change, {"type 123456", "key Tab", "type 12345678", "key Tab", "type 12345678", "key Return"});
    const std::string done = ProgramRun::FindWindow("Change PIN", ShotPath("program_silent_pin_changed"));
    EXPECT_FALSE(done.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    // Not one lookup has ended: they all wait on the service.
    EXPECT_EQ(std::string::npos, log.find("GetCert4Keys: operation finished")) << log;
    EXPECT_EQ(0, TestSupport::WindowsTitled("Error"));
    if (!done.empty())
        ProgramRun::Keys(done, {"key Return"});

    // The close button quits while the lookups are under way.
    CloseMainWindow(main);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(20))) << ReadFile(ErrorPath());
    EXPECT_EQ("", QmlMessages());
    const std::string tool = TestSupport::CaptureCommand(
        SoftHsm::ToolPrefix() + "pkcs11-tool --module " QEL_PKCS11_DIR
                                "/libQelTarnelPkcs11.so --slot-index 0 --login --pin 12345678 "
                                "--list-objects >/dev/null 2>&1; echo rc=$?");
    EXPECT_NE(std::string::npos, tool.find("rc=0")) << tool;
}

// The wizard opened and closed twenty times against the silent service
// (its own pcscd test): the lookups of each closed wizard are cancelled,
// so that none reports a failure afterwards (the service's stall would
// end each after 20 s), and the program quits at once.
class ClosedWizardLookupProgramTest : public LookupServiceProgramTest {
protected:
    void SetUp() override { StartService("QEL_LOOKUP_WINDOWS_TEST", "/silent"); }
};

TEST_F(ClosedWizardLookupProgramTest, LookupsOfClosedWizardsEndWithoutABox)
{
    const pid_t pid = StartInPersonalSection("program_closed_wizards");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(main_.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string& main = main_;
    for (int opening = 0; opening < 20; ++opening) {
        SCOPED_TRACE(opening);
        const std::string wizard = OpenWizard(main, "program_closed_wizards_wizard");
        ASSERT_FALSE(wizard.empty()) << ReadFile(Folder() + "/Tarnel.log");
        ProgramRun::Keys(wizard, {"key Escape"});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (TestSupport::WindowsTitled("removal wizard") > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(0, TestSupport::WindowsTitled("removal wizard"));
    }
    EXPECT_GE(LogCount(kLookupStarted), 1);
    // Longer than the service's stall timer: a lookup left running would
    // have failed, and told it, by then.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int boxes = 0;
    while (boxes == 0 && std::chrono::steady_clock::now() < end) {
        boxes = TestSupport::WindowsTitled("Error");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    TestSupport::SaveScreenshot(ShotPath("program_closed_wizards_after"));
    EXPECT_EQ(0, boxes) << ReadFile(Folder() + "/Tarnel.log");
    EXPECT_GE(LogCount("GetCertForKeys: cancelled"), 1);
    CloseMainWindow(main);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(5))) << ReadFile(ErrorPath());
    EXPECT_EQ("", QmlMessages());
}

// A service that answers 50 MB (the same pcscd test): every pair's lookup
// fails at the answer's bound, and the one opening of the wizard tells it
// in one box, which says what failed and fits the screen (its OK button
// read off the screenshot); the transfer log is in the program's log.
class FloodingLookupProgramTest : public LookupServiceProgramTest {
protected:
    void SetUp() override { StartService("QEL_LOOKUP_WINDOWS_TEST", "/flood"); }
};

TEST_F(FloodingLookupProgramTest, OneOpeningGivesOneBoxThatFitsTheScreen)
{
    const pid_t pid = StartInPersonalSection("program_flood");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(main_.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string& main = main_;
    const std::string wizard = OpenWizard(main, "program_flood_wizard");
    ASSERT_FALSE(wizard.empty()) << ReadFile(Folder() + "/Tarnel.log");
    // Every lookup has failed (and been told, or not) once the log holds
    // as many failures as starts.
    const std::string failed = "GetCertForKeys: QelCertMgrc library threw an exception.";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while ((LogCount(kLookupStarted) < 2 || LogCount(failed) < LogCount(kLookupStarted)) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GE(LogCount(kLookupStarted), 2) << ReadFile(Folder() + "/Tarnel.log");
    ASSERT_EQ(LogCount(kLookupStarted), LogCount(failed)) << ReadFile(Folder() + "/Tarnel.log");
    // The box leaves the wizard usable: it closes, and the box shows (a
    // read of the screen's root shows a window over another of the
    // program's black here until that other one is drawn again: the box is
    // looked for once the wizard has gone).
    ProgramRun::Keys(wizard, {"key Escape"});
    const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TestSupport::WindowsTitled("removal wizard") > 0 && std::chrono::steady_clock::now() < closing)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, TestSupport::WindowsTitled("removal wizard"));
    const std::string shot = ShotPath("program_flood_box");
    const std::string box = ProgramRun::FindWindow("^Error$", shot);
    ASSERT_FALSE(box.empty()) << ReadFile(Folder() + "/Tarnel.log");
    // The failures are told once (a second box would have come by now).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TestSupport::SaveScreenshot(shot);
    EXPECT_EQ(1, TestSupport::WindowsTitled("Error"));
    const std::string geometry = TestSupport::CaptureCommand("xdotool getwindowgeometry --shell " + box);
    auto field = [&geometry](const std::string& name) {
        const size_t at = geometry.find(name + "=");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    const int x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
    EXPECT_GE(x, 0) << geometry;
    EXPECT_GE(y, 0) << geometry;
    EXPECT_LE(x + width, 1024) << geometry;
    EXPECT_LE(y + height, 768) << geometry;
    // The right of the box's button row, as the user sees it.
    const std::string buttons = Folder() + "/buttons.png";
    const int left = std::max(0, std::min(x + width, 1024) - 200);
    const int top = std::max(0, std::min(y + height, 768) - 50);
    TestSupport::CaptureCommand("convert '" + shot + "' -crop 200x44+" + std::to_string(left) + "+" +
                                std::to_string(top) + " +repage -resize 400% '" + buttons + "' 2>&1");
    const std::string read = TestSupport::CaptureCommand("tesseract '" + buttons + "' - --psm 7 2>/dev/null");
    EXPECT_NE(std::string::npos, read.find("OK")) << read;
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, log.find("GetCert4CardRequest::Send: Sending post request failed\n")) << log;
    ProgramRun::Keys(box, {"key Return"});
    CloseMainWindow(main);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(5))) << ReadFile(ErrorPath());
    EXPECT_EQ("", QmlMessages());
}

// The silent service (its own pcscd test): the first lookup that fails
// (once the service's stall has lasted the transfer's bound) is told in a
// box over the open wizard, which is drawn and closes while the wizard is
// up; the wizard then still answers.
using BoxOverWizardProgramTest = ClosedWizardLookupProgramTest;

TEST_F(BoxOverWizardProgramTest, TheLookupsBoxIsDrawnAndClosedWhileTheWizardIsOpen)
{
    const pid_t pid = StartInPersonalSection("program_box_over_wizard");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(main_.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string wizard = OpenWizard(main_, "program_box_over_wizard_wizard");
    ASSERT_FALSE(wizard.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ASSERT_TRUE(LogHolds("GetCertForKeys: QelCertMgrc library threw an exception.", std::chrono::seconds(90)))
        << ReadFile(Folder() + "/Tarnel.log");
    // The box's own window, read until its text is there.
    std::string read;
    const std::string box = ReadOwnImage("^Error$", "library error", ShotPath("program_box_over_wizard_box"), read);
    ASSERT_FALSE(box.empty()) << ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(std::string::npos, read.find("library error")) << read;
    EXPECT_EQ(1, TestSupport::WindowsTitled("removal wizard"));
    ProgramRun::Keys(box, {"key Return"});
    EXPECT_TRUE(GoneWithin("Error"));
    // The wizard answers: it closes on its key.
    ProgramRun::Keys(wizard, {"key Escape"});
    EXPECT_TRUE(GoneWithin("removal wizard"));
    CloseMainWindow(main_);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(20))) << ReadFile(ErrorPath());
    EXPECT_EQ("", QmlMessages());
}

// The silent service (its own pcscd test): the removal of a pair asks for
// the card's PIN over the open wizard, and the first lookup fails (once the
// service's stall has lasted the transfer's bound) while that PIN window is
// up, so that its box is the PIN window's child; the PIN window then closes
// (the removal cancelled, which is told and answered), and the lookup's box
// is drawn and closes while the wizard is open; the wizard then still
// answers.
using BoxOverPinWindowProgramTest = ClosedWizardLookupProgramTest;

TEST_F(BoxOverPinWindowProgramTest, TheLookupsBoxToldOverAPinWindowIsAnsweredOnceThatWindowHasClosed)
{
    const pid_t pid = StartInPersonalSection("program_box_over_pin");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(main_.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string wizard = OpenWizard(main_, "program_box_over_pin_wizard");
    ASSERT_FALSE(wizard.empty()) << ReadFile(Folder() + "/Tarnel.log");
    // The first pair's removal (its button at the right of its table),
    // confirmed: its login asks for the PIN over the wizard.
    Click(wizard, 609, 334);
    const std::string confirm = OwnDrawnWindow("^Confirm removal$", ShotPath("program_box_over_pin_confirm"));
    ASSERT_FALSE(confirm.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(confirm, {"key Return"});
    const std::string pin = OwnDrawnWindow("^Enter PIN$", ShotPath("program_box_over_pin_pin"));
    ASSERT_FALSE(pin.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string failed = "GetCertForKeys: QelCertMgrc library threw an exception.";
    // The PIN window has come within the lookups' stall bound (20 s from
    // the wizard's opening).
    ASSERT_EQ(0, LogCount(failed)) << "a lookup failed before the PIN window came\n"
                                   << ReadFile(Folder() + "/Tarnel.log");

    // The lookup fails while the PIN window is up: its box is the PIN
    // window's child.
    ASSERT_TRUE(LogHolds(failed, std::chrono::seconds(90))) << ReadFile(Folder() + "/Tarnel.log");
    std::string box;
    const auto told = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((box = VisibleWindow("^Error$")).empty() && std::chrono::steady_clock::now() < told)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(box.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string owner = TestSupport::CaptureCommand("xprop -id " + box + " WM_TRANSIENT_FOR");
    const size_t hex = owner.find("0x");
    ASSERT_NE(std::string::npos, hex) << owner;
    ASSERT_EQ(std::stoul(pin), std::stoul(owner.substr(hex), nullptr, 16)) << owner;

    // The PIN window closes on its key; the cancelled removal is told in a
    // box of its own over the others, which the user answers first.
    ProgramRun::Keys(pin, {"key Escape"});
    EXPECT_TRUE(GoneWithin("Enter PIN"));
    const std::string cancelled = OwnDrawnWindow("^Login$", ShotPath("program_box_over_pin_cancelled"));
    ASSERT_FALSE(cancelled.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(cancelled, {"key Return"});
    EXPECT_TRUE(GoneWithin("Login"));

    // The lookup's box is drawn and answers while the wizard is open.
    std::string read;
    EXPECT_EQ(box, ReadOwnImage("^Error$", "library error", ShotPath("program_box_over_pin_box"), read));
    EXPECT_NE(std::string::npos, read.find("library error")) << read;
    EXPECT_EQ(1, TestSupport::WindowsTitled("removal wizard"));
    ProgramRun::Keys(box, {"key Return"});
    EXPECT_TRUE(GoneWithin("Error"));
    TestSupport::SaveScreenshot(ShotPath("program_box_over_pin_answered"));
    EXPECT_EQ(1, TestSupport::WindowsTitled("removal wizard"));
    // The wizard answers: it closes on its key.
    ProgramRun::Keys(wizard, {"key Escape"});
    EXPECT_TRUE(GoneWithin("removal wizard"));
    CloseMainWindow(main_);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(20))) << ReadFile(ErrorPath());
    EXPECT_EQ("", QmlMessages());
}

// A service that answers each key of the card with a certificate whose
// subject name carries markup, an image on a loopback address and bold text
// (its own pcscd test): the wizard shows the names as they are, and
// nothing asks for the image.
class MarkupLookupProgramTest : public LookupServiceProgramTest {
protected:
    void SetUp() override
    {
        StartService("QEL_LOOKUP_WINDOWS_TEST", "/bydigest");
        if (IsSkipped())
            return;
        // The image's address: a socket that no one should reach.
        image_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(image_, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, ::bind(image_, reinterpret_cast<sockaddr*>(&address), sizeof address));
        ASSERT_EQ(0, ::listen(image_, 8));
        socklen_t length = sizeof address;
        ASSERT_EQ(0, ::getsockname(image_, reinterpret_cast<sockaddr*>(&address), &length));
        imagePort_ = ntohs(address.sin_port);
    }
    void TearDown() override
    {
        if (image_ >= 0)
            ::close(image_);
        LookupServiceProgramTest::TearDown();
    }
    // Whether anything has connected to the image's address.
    bool ImageAsked() const
    {
        const int connection = ::accept(image_, nullptr, nullptr);
        if (connection < 0)
            return false;
        ::close(connection);
        return true;
    }
    // A certificate of subject name `cn` for each key of the card (as its
    // image, QEL_LOOKUP_CARD_IMAGE, holds them), in a file named by the
    // key's digest as the service reads it; how many were made.
    int IssueForTheCardsKeys(const std::string& cn)
    {
        const std::string image = ReadFile(Env("QEL_LOOKUP_CARD_IMAGE"));
        const std::regex armoured("\"key\": \"(-----BEGIN PRIVATE KEY-----[^\"]*)\"");
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> issuer(EVP_RSA_gen(2048), EVP_PKEY_free);
        int made = 0;
        for (std::sregex_iterator it(image.begin(), image.end(), armoured), end; it != end; ++it) {
            const std::string pem = std::regex_replace((*it)[1].str(), std::regex("\\\\n"), "\n");
            BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
            std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
                in ? PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
            BIO_free(in);
            if (!key || !issuer)
                continue;
            // The service's key digest: SHA-1 of the PKCS #1 public key.
            unsigned char* pkcs1 = nullptr;
            const int pkcs1Length = i2d_PublicKey(key.get(), &pkcs1);
            unsigned char digest[20];
            unsigned int digestLength = 0;
            const bool digested = pkcs1Length > 0 &&
                                  EVP_Digest(pkcs1, static_cast<size_t>(pkcs1Length), digest, &digestLength,
                                             EVP_sha1(), nullptr) == 1;
            OPENSSL_free(pkcs1);
            if (!digested)
                continue;
            std::string name;
            for (unsigned int i = 0; i < digestLength; ++i) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", digest[i]);
                name += hex;
            }
            std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
            X509_set_version(certificate.get(), 2);
            ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1000 + made);
            X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
            X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
            X509_NAME* subject = X509_get_subject_name(certificate.get());
            X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()),
                                       -1, -1, 0);
            X509_NAME* issuerName = X509_get_issuer_name(certificate.get());
            X509_NAME_add_entry_by_txt(issuerName, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>("Lookup Test CA"), -1, -1, 0);
            X509_set_pubkey(certificate.get(), key.get());
            if (X509_sign(certificate.get(), issuer.get(), EVP_sha256()) <= 0)
                continue;
            BIO* out = BIO_new_file((Folder() + "/" + name + ".pem").c_str(), "w");
            if (!out)
                continue;
            PEM_write_bio_X509(out, certificate.get());
            BIO_free(out);
            ++made;
        }
        return made;
    }

    int image_ = -1;
    int imagePort_ = 0;
};

TEST_F(MarkupLookupProgramTest, TheWizardShowsTheNamesMarkupAsTextAndFetchesNothing)
{
    // Within the 64 characters a name may hold.
    const std::string name = "<b>Bold</b> <img src=\"http://127.0.0.1:" + std::to_string(imagePort_) + "/p.png\">";
    ASSERT_LE(name.size(), 64u);
    ASSERT_GE(IssueForTheCardsKeys(name), 2);
    const pid_t pid = StartInPersonalSection("program_markup");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(main_.empty()) << ReadFile(Folder() + "/Tarnel.log");
    const std::string wizard = OpenWizard(main_, "program_markup_wizard");
    ASSERT_FALSE(wizard.empty()) << ReadFile(Folder() + "/Tarnel.log");
    // Each pair without a certificate on the card takes the one fetched.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LogCount("Cert found to be valid") < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GE(LogCount("Cert found to be valid"), 2) << ReadFile(Folder() + "/Tarnel.log");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string shot = ShotPath("program_markup_names");
    TestSupport::SaveScreenshot(shot);
    const std::string read = ReadWindow(wizard, shot);
    EXPECT_NE(std::string::npos, read.find("<b>Bold</b> <img")) << read;
    EXPECT_FALSE(ImageAsked());
    ProgramRun::Keys(wizard, {"key Escape"});
    CloseMainWindow(main_);
    EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(20))) << ReadFile(ErrorPath());
    EXPECT_FALSE(ImageAsked());
    EXPECT_EQ("", QmlMessages());
}

// The program asked to quit while a read of the card is under way on the
// worker thread (the simulated card stopped in the middle of it) and
// another is queued behind: it ends once the read has, with status 0 (in
// the sanitizers' build, without a report); on a card of its own.
class QueuedOperationQuitTest : public SimulatedCardProgramTest {
protected:
    void SetUp() override
    {
        if (Env("QEL_QUEUED_QUIT_TEST").empty())
            GTEST_SKIP() << "runs in its own pcscd test";
        SimulatedCardProgramTest::SetUp();
    }
    void TearDown() override
    {
        // The card runs again whatever happened.
        if (card_ > 0)
            kill(card_, SIGCONT);
        SimulatedCardProgramTest::TearDown();
    }
    static bool Ended(pid_t pid)
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }

    pid_t card_ = 0;
};

TEST_F(QueuedOperationQuitTest, QuitDuringACardReadEndsWithStatusZero)
{
    card_ = static_cast<pid_t>(std::atoi(Env("CARDSIM_PID_1").c_str()));
    ASSERT_GT(card_, 0);
    const pid_t pid = StartOverOurModule({});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ChooseFirstReader("program_quit_choice"));
    const std::string main = LoadedMainWindow("program_quit_loaded");
    ASSERT_FALSE(main.empty()) << ReadFile(Folder() + "/Tarnel.log");

    // The card's view; the card stopped, its "reload card": the worker
    // lists the readers again, which asks the card and waits on it; a
    // change of the view queues a read of the card's state behind.
    Click(main, 143, 338);
    ASSERT_EQ(0, kill(card_, SIGSTOP));
    Click(main, 396, 138);
    Click(main, 157, 128);
    Click(main, 143, 338);
    // The close button (the window moved left, so that it is on the
    // screen) quits; the program waits for the read.
    TestSupport::CaptureCommand("xdotool windowmove --sync " + main + " -200 0 2>&1");
    Click(main, 1122, 25);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TestSupport::SaveScreenshot(ShotPath("program_quit_waiting"));
    EXPECT_FALSE(Ended(pid)) << "ended before the card answered";
    ASSERT_EQ(0, kill(card_, SIGCONT));
    EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(30))) << ReadFile(ErrorPath());
    const std::string errors = ReadFile(ErrorPath());
    EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    EXPECT_EQ(std::string::npos, errors.find("runtime error")) << errors;
    EXPECT_EQ("", QmlMessages());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment(kScreen));
    return RUN_ALL_TESTS();
}
