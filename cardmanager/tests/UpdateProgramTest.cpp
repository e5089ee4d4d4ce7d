// The update mode of the program on a private X server against the
// scripted update service (HTTPS with a test CA): the offer, the downloads
// of versions.xml and the files it names, and the hand-over to a recording
// stand-in of the maintenance program; or a refusal. The main window's
// start offers the update as well; on a system older than Windows 10 it
// skips the check.
#include "ProgramDataFixture.h"
#include "ProgramRun.h"
#include "UpdateService.h"

#include <platform/Registry.h>

#include <QDir>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testsupport/RootSettings.h"
#include "testsupport/ScreenshotFolder.h"

namespace {

// The files a download left in `folder` beside its target (a new file, an
// old content kept aside).
std::vector<std::string> LeftBeside(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(".qel-", 0) == 0)
            names.push_back(folder + "/" + entry.path().filename().string());
    return names;
}

std::string ShotPath(const std::string& name)
{
    return (TestSupport::ScreenshotFolder(std::string(QEL_BINARY_DIR) + "/cardmanager/screenshots") / (name + ".png"))
        .string();
}

class UpdateProgramTest : public ProgramDataFixture {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::XvfbEnvironment::Display().empty());
        ProgramDataFixture::SetUp();
#if defined(__SANITIZE_ADDRESS__)
        // Keys sent to the dialog leave 112 bytes of an input-method plugin
        // that Qt unloads before exit; their stacks end in a module that no
        // longer exists, so no suppression can name them. Leaks are
        // reported here without failing the program.
        const char* lsan = getenv("LSAN_OPTIONS");
        setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":exitcode=0").c_str(), 1);
#endif
        const TestPki& pki = TestPki::Get();
        // The library's client and Qt's downloads trust the test CA.
        ::setenv("QEL_TRUST_BUNDLE", pki.caCertificate.c_str(), 1);
        ::setenv("QEL_TEST_QT_CA", pki.caCertificate.c_str(), 1);
        recorder_ = Folder() + "/maintenance.sh";
        WriteRecorder(recorder_);
        using namespace qelwin;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Qel\\Qel Maintenance\\product", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "path", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorder_.c_str()),
                       static_cast<DWORD>(recorder_.size() + 1));
        RegCloseKey(key);
    }
    void TearDown() override
    {
        ::unsetenv("QEL_TEST_QT_CA");
        ProgramDataFixture::TearDown();
    }

    // The service offers 6.2.0 with one control file naming versions.xml,
    // which names an installer and two dependencies.
    void Offer(UpdateService& service)
    {
        const std::string base = "https://127.0.0.1:" + std::to_string(service.port()) + "/dist/";
        WriteIni("[Global]\nLangID=1033\n[Minidriver]\nLogLevel=5\n[Update]\nEnabled=1\nHostProduction=127.0.0.1:" +
                 std::to_string(service.port()) + "\n");
        const std::string control = Folder() + "/control";
        WriteFile(control, base + "versions.xml\n");
        const std::string list = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QEL><Response><Body status=\"ok\"><OK/>"
                                 "<Version>6.2.0</Version><FileList><File><Path>._QEL_UPGRADE_url</Path><Hash>" +
                                 Sha1Sum(control) + "</Hash><FileSize>" + std::to_string(ReadFile(control).size()) +
                                 "</FileSize></File></FileList></Body></Response></QEL>\n";
        RunCommand("cd " + ShellQuote(Folder()) + " && cp control ._QEL_UPGRADE_url && python3 -c " +
                   ShellQuote("import zipfile; z = zipfile.ZipFile('c.zip', 'w'); z.write('._QEL_UPGRADE_url'); z.close()"));
        const std::string zip = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QEL><Response><Body status=\"ok\"><OK/>"
                                "<ZIP>" +
                                RunCommand("base64 -w0 " + ShellQuote(Folder() + "/c.zip")) +
                                "</ZIP></Body></Response></QEL>\n";
        service.answerSequence({list, zip});
        service.serveFile("/dist/versions.xml",
                          "<Versions><Version><NewVersion>6.2.0</NewVersion><MsiUrl>" + base +
                              "setup.msi</MsiUrl><MsiMethod>install</MsiMethod><MsiParameters>/qn</MsiParameters>"
                              "<DependencyUrl>" + base + "dep1.cab</DependencyUrl><DependencyUrl>" + base +
                              "dep2.cab</DependencyUrl></Version></Versions>");
        service.serveFile("/dist/setup.msi", std::string(3 * 1048576 / 2, 'M'));
        service.serveFile("/dist/dep1.cab", "first dependency");
        service.serveFile("/dist/dep2.cab", "second dependency");
    }
    // The update mode by default; no arguments start the main window.
    pid_t Start(const std::vector<std::string>& args = {"--update"})
    {
        std::vector<std::string> command = {QEL_TARNELMGR};
        command.insert(command.end(), args.begin(), args.end());
        return ProgramRun::Start(command, Folder() + "/stdout.txt", Folder() + "/stderr.txt");
    }
    std::string Down() const { return Folder() + "/update/down"; }
    // Waits (10 s at most) until the log holds `text`.
    static bool AwaitLog(const std::string& path, const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ReadFile(path).find(text) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ReadFile(path).find(text) != std::string::npos;
    }

    std::string recorder_;
};

TEST_F(UpdateProgramTest, UpdateDownloadsEverythingAndHandsOver)
{
    if (TestSupport::SkipsWithoutRootSettings()) // the maintenance program it hands over to
        return;
    UpdateService service(UpdateService::Transport::Tls);
    Offer(service);
    // Folders left open by an earlier run are made owner-only.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Down())));
    ::chmod((Folder() + "/update").c_str(), 0755);
    ::chmod(Down().c_str(), 0755);
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const std::string dialog = ProgramRun::FindWindow("New version of the application", ShotPath("update_offer"));
    ASSERT_FALSE(dialog.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(dialog, {"key Return"});
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    EXPECT_EQ(service.gets(),
              (std::vector<std::string>{"/dist/versions.xml", "/dist/setup.msi", "/dist/dep1.cab", "/dist/dep2.cab"}));
    EXPECT_TRUE(ReadFile(Down() + "/setup.msi") == std::string(3 * 1048576 / 2, 'M'));
    EXPECT_EQ(ReadFile(Down() + "/dep2.cab"), "second dependency");
    // The stand-in runs detached: the program may end before it has written.
    const std::string handOver = AwaitRecord(recorder_ + ".out");
    EXPECT_EQ(handOver.rfind("-op\nmsiupdate\n-mode\nloader\n-msi\n" + Down() + "/setup.msi\n-msimethod\ninstall\n"
                             "-msipar\nLwBxAG4A\n-msitimeout\n42\n-lang\n2\n-env\n0\n-hpid\n",
                             0),
              0u)
        << handOver;
    for (const std::string& folder : {Folder() + "/update", Down(), Folder() + "/update/empty"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(LeftBeside(Down()), std::vector<std::string>());
}

// An update folder that is not the program's own (another user's, or a
// link) is not worked in: no offer, no exchange.
TEST_F(UpdateProgramTest, FoldersNotOfThisUserRefuseTheUpdate)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const struct {
        const char* name;
        void (*plant)(const std::string& update);
    } rows[] = {
        {"download folder of another user",
         [](const std::string& update) {
             ASSERT_TRUE(QDir().mkpath(QString::fromStdString(update + "/down")));
             ASSERT_EQ(::chown((update + "/down").c_str(), 65534, 65534), 0);
         }},
        {"update folder a link",
         [](const std::string& update) {
             ASSERT_TRUE(QDir().mkpath(QString::fromStdString(update + ".elsewhere")));
             ASSERT_EQ(::symlink((update + ".elsewhere").c_str(), update.c_str()), 0);
         }},
    };
    for (const auto& row : rows) {
        UpdateService service(UpdateService::Transport::Tls);
        Offer(service);
        std::filesystem::remove_all(Folder() + "/update");
        std::filesystem::remove_all(Folder() + "/update.elsewhere");
        std::filesystem::remove(Folder() + "/Tarnel.log");
        row.plant(Folder() + "/update");
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(0, ProgramRun::WaitExit(pid)) << row.name;
        EXPECT_TRUE(service.requests().empty()) << row.name;
        EXPECT_EQ(0, TestSupport::WindowsTitled("New version of the application")) << row.name;
        EXPECT_NE(ReadFile(Folder() + "/Tarnel.log").find("QelUpdate - failed to prepare update."), std::string::npos)
            << row.name;
    }
}

// A link planted in the download folder under a file's name is not written
// through: the file is refused and what the link names stays as it was.
TEST_F(UpdateProgramTest, PlantedLinkIsNotWrittenThrough)
{
    UpdateService service(UpdateService::Transport::Tls);
    Offer(service);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Down())));
    const std::string victim = Folder() + "/victim";
    WriteFile(victim, "victim");
    ASSERT_EQ(::symlink(victim.c_str(), (Down() + "/setup.msi").c_str()), 0);
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const std::string dialog = ProgramRun::FindWindow("New version of the application", ShotPath("update_link"));
    ASSERT_FALSE(dialog.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(dialog, {"key Return"});
    const std::string logPath = Folder() + "/Tarnel.log";
    EXPECT_TRUE(AwaitLog(logPath, "UpdateDialogModel::finished() error.")) << ReadFile(logPath);
    ProgramRun::Keys(dialog, {"key Escape"});
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_FALSE(std::filesystem::exists(recorder_ + ".out"));
    EXPECT_EQ(LeftBeside(Down()), std::vector<std::string>());
}

// versions.xml is read only up to its bound: a larger one (well-formed)
// shows the error and no installer is fetched.
TEST_F(UpdateProgramTest, OversizedVersionsXmlIsRefused)
{
    UpdateService service(UpdateService::Transport::Tls);
    Offer(service);
    const std::string base = "https://127.0.0.1:" + std::to_string(service.port()) + "/dist/";
    service.serveFile("/dist/versions.xml", "<Versions><!--" + std::string(1 << 20, 'x') +
                                                "--><Version><NewVersion>6.2.0</NewVersion><MsiUrl>" + base +
                                                "setup.msi</MsiUrl><MsiMethod>install</MsiMethod></Version></Versions>");
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const std::string dialog = ProgramRun::FindWindow("New version of the application", ShotPath("update_big_xml"));
    ASSERT_FALSE(dialog.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(dialog, {"key Return"});
    const std::string logPath = Folder() + "/Tarnel.log";
    EXPECT_TRUE(AwaitLog(logPath, "UpdateDialogModel::finished() ERROR!")) << ReadFile(logPath);
    ProgramRun::Keys(dialog, {"key Escape"});
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    EXPECT_EQ(service.gets(), (std::vector<std::string>{"/dist/versions.xml"}));
    EXPECT_FALSE(std::filesystem::exists(Down() + "/versions.xml"));
    EXPECT_FALSE(std::filesystem::exists(recorder_ + ".out"));
}

// The installer goes to disk as it arrives: half of it is there while the
// rest is awaited, and a cancel then leaves nothing behind.
TEST_F(UpdateProgramTest, InstallerIsWrittenAsItArrives)
{
    UpdateService service(UpdateService::Transport::Tls);
    Offer(service);
    service.deliver("/dist/setup.msi", "stall");
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const std::string dialog = ProgramRun::FindWindow("New version of the application", ShotPath("update_stream"));
    ASSERT_FALSE(dialog.empty()) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(dialog, {"key Return"});
    const auto half = static_cast<std::uintmax_t>(3 * 1048576 / 4);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code error;
    const auto partSize = [&] {
        const std::vector<std::string> parts = LeftBeside(Down());
        return parts.size() == 1 ? std::filesystem::file_size(parts[0], error) : std::uintmax_t(0);
    };
    while (partSize() != half && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(partSize(), half) << ReadFile(Folder() + "/Tarnel.log");
    ProgramRun::Keys(dialog, {"key Escape"});
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    EXPECT_EQ(LeftBeside(Down()), std::vector<std::string>());
    EXPECT_FALSE(std::filesystem::exists(Down() + "/setup.msi"));
    EXPECT_FALSE(std::filesystem::exists(recorder_ + ".out"));
}

// While the upgrade library fetches the control files the dialog answers:
// Escape closes it at once, and the update is aborted once the library's
// exchange ends.
TEST_F(UpdateProgramTest, DialogAnswersWhileTheControlFilesAreFetched)
{
    auto service = std::make_unique<UpdateService>(UpdateService::Transport::Tls);
    Offer(*service);
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const std::string dialog = ProgramRun::FindWindow("New version of the application", ShotPath("update_fetching"));
    ASSERT_FALSE(dialog.empty()) << ReadFile(Folder() + "/Tarnel.log");
    // The file list has been answered; the ZIP exchange now stalls.
    ASSERT_EQ(1u, service->requests().size());
    service->answer("<QEL>" + std::string(4096, ' ') + "</QEL>", "stall");
    ProgramRun::Keys(dialog, {"key Return"});
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (service->requests().size() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(2u, service->requests().size());
    ProgramRun::Keys(dialog, {"key Escape"});
    end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TestSupport::WindowsTitled("New version of the application") > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, TestSupport::WindowsTitled("New version of the application"));
    // The service goes: the library's exchange ends with an error.
    service.reset();
    EXPECT_EQ(0, ProgramRun::WaitExit(pid));
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    EXPECT_NE(log.find("UpdateDialogModel::canceled()"), std::string::npos) << log;
    EXPECT_NE(log.find("QELUPGR_AbortUpdate() 0"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(recorder_ + ".out"));
}

TEST_F(UpdateProgramTest, CancelAndEscapeRefuseTheUpdate)
{
    const struct {
        const char* name;
        std::vector<std::string> keys;
    } rows[] = {
        {"escape", {"key Escape"}},
        {"storno", {"key Tab", "key Return"}},
        {"storno with Enter", {"key Tab", "key KP_Enter"}},
    };
    for (const auto& row : rows) {
        UpdateService service(UpdateService::Transport::Tls);
        Offer(service);
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        const std::string dialog = ProgramRun::FindWindow("New version of the application", ShotPath("update_cancel"));
        ASSERT_FALSE(dialog.empty()) << row.name << "\n" << ReadFile(Folder() + "/Tarnel.log");
        ProgramRun::Keys(dialog, row.keys);
        EXPECT_EQ(0, ProgramRun::WaitExit(pid)) << row.name;
        EXPECT_TRUE(service.gets().empty()) << row.name;
        EXPECT_FALSE(std::filesystem::exists(recorder_ + ".out")) << row.name;
        const std::string log = ReadFile(Folder() + "/Tarnel.log");
        EXPECT_NE(log.find("UpdateDialogModel::canceled()"), std::string::npos) << row.name;
        EXPECT_NE(log.find("QELUPGR_AbortUpdate() 0"), std::string::npos) << row.name;
        // The dialog's texts outlive its model without a script error.
        EXPECT_EQ(ReadFile(Folder() + "/stderr.txt").find("TypeError"), std::string::npos) << row.name;
    }
}

// The main window's start checks for updates and offers the update over the
// window before any reader is looked for; refused with Escape, the start
// goes on with the reader selection (no module here: no reader).
TEST_F(UpdateProgramTest, MainWindowOffersTheUpdateAndGoesOnWhenRefused)
{
    UpdateService service(UpdateService::Transport::Tls);
    Offer(service);
    const pid_t pid = Start({});
    ASSERT_GT(pid, 0);
    const std::string logPath = Folder() + "/Tarnel.log";
    const std::string dialog = ProgramRun::FindWindow("New version of the application", ShotPath("update_offer_main"));
    ASSERT_FALSE(dialog.empty()) << ReadFile(logPath);
    EXPECT_FALSE(ProgramRun::FindWindow("^Tarnel$", ShotPath("update_offer_main_window")).empty());
    const std::string readers = "selectReader: Number of card readers found";
    EXPECT_EQ(ReadFile(logPath).find(readers), std::string::npos);
    ProgramRun::Keys(dialog, {"key Escape"});
    EXPECT_FALSE(ProgramRun::FindWindow("No Card Reader", ShotPath("update_refused_main_no_reader")).empty());
    const std::string log = ReadFile(logPath);
    EXPECT_NE(log.find("QELUPGR_AbortUpdate() 0"), std::string::npos);
    EXPECT_NE(log.find("closingUpdateDialog"), std::string::npos);
    EXPECT_NE(log.find(readers), std::string::npos);
    EXPECT_NE(log.find("selectReader: No slot found."), std::string::npos);
    EXPECT_TRUE(service.gets().empty());
    EXPECT_FALSE(std::filesystem::exists(recorder_ + ".out"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
}

// An installer that does not arrive whole from the address named (its
// answer ends before its announced length, or it is moved elsewhere) is
// neither kept nor handed over; the dialog shows the error until it is
// cancelled.
TEST_F(UpdateProgramTest, AnInstallerNotReceivedWholeIsNotHandedOver)
{
    const struct {
        const char* name;
        void (*serve)(UpdateService&);
    } rows[] = {
        {"cut off",
         [](UpdateService& service) { service.serveFile("/dist/setup.msi", std::string(1048576, 'M'), 2 * 1048576); }},
        {"moved",
         [](UpdateService& service) {
             service.serveFile("/dist/elsewhere.msi", "MSI");
             service.redirect("/dist/setup.msi",
                              "https://127.0.0.1:" + std::to_string(service.port()) + "/dist/elsewhere.msi");
         }},
    };
    for (const auto& row : rows) {
        UpdateService service(UpdateService::Transport::Tls);
        Offer(service);
        row.serve(service);
        std::filesystem::remove(Folder() + "/Tarnel.log");
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        const std::string dialog =
            ProgramRun::FindWindow("New version of the application", ShotPath("update_not_whole"));
        ASSERT_FALSE(dialog.empty()) << row.name;
        ProgramRun::Keys(dialog, {"key Return"});
        const std::string logPath = Folder() + "/Tarnel.log";
        auto failed = [&logPath] {
            const std::string log = ReadFile(logPath);
            return log.find("UpdateDialogModel::finished() ERROR!") != std::string::npos ||
                   log.find("UpdateDialogModel::finished() error.") != std::string::npos;
        };
        // Until the error shows or the program ends (it is not reaped here).
        auto ended = [pid] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!failed() && !ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool shown = failed();
        EXPECT_TRUE(shown) << row.name << ReadFile(logPath);
        // Keys only reach a dialog that is still there; a program that went
        // on is awaited briefly, then ended.
        if (shown)
            ProgramRun::Keys(dialog, {"key Escape"});
        EXPECT_EQ(0, ProgramRun::WaitExit(pid, std::chrono::seconds(shown ? 40 : 5))) << row.name;
        EXPECT_EQ(service.gets(), (std::vector<std::string>{"/dist/versions.xml", "/dist/setup.msi"})) << row.name;
        EXPECT_FALSE(std::filesystem::exists(Down() + "/setup.msi")) << row.name;
        EXPECT_FALSE(std::filesystem::exists(recorder_ + ".out")) << row.name;
        EXPECT_NE(ReadFile(logPath).find("QELUPGR_AbortUpdate() 0"), std::string::npos) << row.name;
    }
}

// On a system older than Windows 10 the check at start ends before the
// service is asked, and the main window goes on to the reader selection
// (no module here: no reader).
TEST_F(UpdateProgramTest, OlderWindowsSkipsTheCheckAndSelectsAReader)
{
    using namespace qelwin;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD major = 6, minor = 1;
    RegSetValueExA(key, "CurrentMajorVersionNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&major), 4);
    RegSetValueExA(key, "CurrentMinorVersionNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minor), 4);
    RegCloseKey(key);
    UpdateService service(UpdateService::Transport::Tls);
    Offer(service);
    const pid_t pid = ProgramRun::Start({QEL_TARNELMGR}, Folder() + "/stdout.txt", Folder() + "/stderr.txt");
    ASSERT_GT(pid, 0);
    const std::string box = ProgramRun::FindWindow("No Card Reader", ShotPath("update_older_windows"));
    EXPECT_FALSE(box.empty());
    EXPECT_EQ(0, TestSupport::WindowsTitled("New version of the application"));
    kill(pid, SIGTERM);
    ProgramRun::WaitExit(pid);
    EXPECT_TRUE(service.requests().empty());
    const std::string log = ReadFile(Folder() + "/Tarnel.log");
    const size_t refused = log.find("QelUpdate - unsupported OS version.");
    EXPECT_NE(refused, std::string::npos) << log;
    EXPECT_GT(log.find("selectReader: Number of card readers found: 0"), refused);
}

// Hosts of the upgrade library find its C functions and its two classes in
// the program.
TEST(TarnelMgrExports, UpgradeInterface)
{
    const std::string symbols = TestSupport::CaptureCommand("nm -D --defined-only " + std::string(QEL_TARNELMGR));
    for (const char* name :
         {"QELUPGR_LoadConfiguration", "QELUPGR_LoadConfiguration_C", "QELUPGR_Init", "QELUPGR_SetCallback",
          "QELUPGR_SetLogLevel", "QELUPGR_CheckUpdates", "QELUPGR_CheckUpdates_C", "QELUPGR_DownloadUpdates",
          "QELUPGR_DownloadUpdates_C", "QELUPGR_DownloadUpdatesSingly", "QELUPGR_DownloadUpdatesSingly_C",
          "QELUPGR_DoBackup", "QELUPGR_DoUpdate", "QELUPGR_DoUpdateWithoutBackup", "QELUPGR_DoUpdateUsingIM",
          "QELUPGR_RunExternalInstallerUsingIM", "QELUPGR_GetLog", "QELUPGR_GetLog_C", "QELUPGR_FreeLogBuffer",
          "QELUPGR_ClearLog", "QELUPGR_GetLastServerError", "QELUPGR_ClearLastServerError", "QELUPGR_Close",
          // Config's constructor and Sha1Hash::init().
          "_ZN6ConfigC1Ev", "_ZN8Sha1Hash4initEv"})
        EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment("1024x768x24"));
    return RUN_ALL_TESTS();
}
