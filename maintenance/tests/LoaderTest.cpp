// The loader as its callers start it: the progress dialog (recorded without
// a display), the start of the service with the GUI pipe's name, and the
// worker's messages relayed into the dialog. A python3 peer plays the worker.
#include "maintenance/PipeMessage.h"
#include "maintenance/Permissions.h"
#include "maintenance/Service.h"
#include "maintenance/Sid.h"
#include "ServiceManagerFixture.h"

#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>

using namespace QelMaintenance;

namespace {

const char kLoaderProgram[] = QEL_MAINTENANCE_PROGRAM;
const char kWorkerPeer[] = QEL_PIPE_PEER;

class Loader : public MaintenanceService {
protected:
    void SetUp() override
    {
        MaintenanceService::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        unsetenv("DISPLAY");
        InstallService();
        tree.Write("pp/run.sh", "#!/bin/sh\necho ran > " + tree.Path() + "/ran\n");
        ASSERT_EQ(::chmod((tree.Path() + "/pp/run.sh").c_str(), 0755), 0);
        tree.Write("dp/keep", "");
    }
    // The service the loader starts: one that records its start.
    virtual void InstallService()
    {
        Service service;
        service.Install(L"Qel Maintenance Service2", qelwin::Utf8ToWideLossy(kTestService),
                        L"-name Qel Maintenance Service2");
    }
    // Starts the loader for an operation (as `uid` when not root); returns
    // its pid.
    pid_t StartLoader(const char* operation = "update", uid_t uid = 0)
    {
        const std::string pp = tree.Path() + "/pp", dp = tree.Path() + "/dp";
        const std::string reuid = "--reuid=" + std::to_string(uid), regid = "--regid=" + std::to_string(uid);
        std::vector<const char*> argv;
        if (uid != 0)
            argv = {"/usr/bin/setpriv", reuid.c_str(), regid.c_str(), "--clear-groups"};
        for (const char* word : {kLoaderProgram, "-mode", "loader", "-op", operation, "-lang", "2", "-pp", pp.c_str(),
                                 "-dp", dp.c_str()})
            argv.push_back(word);
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
        return pid;
    }
    // The -guiPipe value the service was started with.
    std::string PipeOfServiceStart()
    {
        const std::string words = Words();
        const size_t at = words.find("-guiPipe\n");
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + 9;
        return words.substr(start, words.find('\n', start) - start);
    }
    // The worker's frames; with `leave` sent at once, the worker gone
    // without waiting for the loader.
    void Worker(const std::string& pipe, const std::vector<std::string>& frames, bool leave = false)
    {
        std::string command = "/usr/bin/python3 '" + std::string(kWorkerPeer) + (leave ? "' leave '" : "' client '") +
                              tree.Path() + "/qel-pipes/" + pipe + "'";
        for (const std::string& frame : frames)
            command += " " + frame;
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1 &").c_str()), 0);
    }
    // The loader's exit status; -1 when it still runs after 20 s.
    static int WaitFor(pid_t pid)
    {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    std::string LoaderLog() const { return tree.Read("Qel Maintenance2/QelMaintenance2-loader.log"); }
    static std::string Frame(int32_t id, const std::string& text)
    {
        return HexOf(EncodePipeMessage({id, qelwin::Utf8ToWideLossy(text)}));
    }
};

TEST_F(Loader, RelaysTheWorkersMessagesIntoTheDialog)
{
    const pid_t loader = StartLoader();
    const std::string pipe = PipeOfServiceStart();
    ASSERT_EQ(pipe.compare(0, 15, "QelMaintenance_"), 0) << pipe << LoaderLog();
    Worker(pipe, {Frame(0, "Krok"), Frame(4, "chyba"), Frame(7, "x"), Frame(3, "/bin/true"),
                  Frame(3, tree.Path() + "/pp/../run.sh"), Frame(3, tree.Path() + "/pp/run.sh"), Frame(1, "")});
    EXPECT_EQ(WaitFor(loader), 0);
    const std::string log = LoaderLog();
    for (const std::string& line : std::vector<std::string>{std::string("INFO  QelMaintenance.Dialog - Dialog title: Update"),
          std::string("Dialog control 1003: Application update"),
          std::string("ListenOnGuiPipe: Message received. (Id: 0, Msg: Krok)"),
          std::string("Dialog control 1004: Krok"), std::string("Dialog control 1005: Error detail: chyba"),
          std::string("ListenOnGuiPipe: Unknown message ignored. (Id: 7)"),
          "ListenOnGuiPipe: Program outside the program folder not started. (path: /bin/true)",
          "ListenOnGuiPipe: Program outside the program folder not started. (path: " + tree.Path() + "/pp/../run.sh)",
          std::string("Dialog ended. (result: 5)"), std::string("wWinMain exit (returnCode: 0)")})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Message 4 is only shown, message 1 closed the dialog before OK.
    EXPECT_EQ(log.find("Dialog control 1002 enabled"), log.rfind("Dialog control 1002 enabled"));
    for (int i = 0; i < 250 && tree.Read("ran").empty(); ++i)
        ::usleep(20000);
    EXPECT_EQ(tree.Read("ran"), "ran\n");
}

// A worker that has sent its last messages and gone before the loader
// looked: they are still taken, the program started and the dialog closed.
TEST_F(Loader, TheLastMessagesOfAWorkerThatWentAreTaken)
{
    const pid_t loader = StartLoader();
    const std::string pipe = PipeOfServiceStart();
    ASSERT_FALSE(pipe.empty()) << LoaderLog();
    Worker(pipe, {Frame(0, "Krok"), Frame(3, tree.Path() + "/pp/run.sh"), Frame(1, "")}, true);
    EXPECT_EQ(WaitFor(loader), 0);
    const std::string log = LoaderLog();
    EXPECT_NE(log.find("Dialog control 1004: Krok"), std::string::npos) << log;
    EXPECT_NE(log.find("Dialog ended. (result: 5)"), std::string::npos) << log;
    for (int i = 0; i < 250 && tree.Read("ran").empty(); ++i)
        ::usleep(20000);
    EXPECT_EQ(tree.Read("ran"), "ran\n");
}

// The program to start after the update is missing: the loader ends with
// -1, but the dialog shows the update as it went and closes at its end.
TEST_F(Loader, AProgramThatCannotStartLeavesTheUpdatesOutcome)
{
    const pid_t loader = StartLoader();
    const std::string pipe = PipeOfServiceStart();
    ASSERT_FALSE(pipe.empty()) << LoaderLog();
    Worker(pipe, {Frame(0, "Update successfully finished"), Frame(3, tree.Path() + "/pp/missing.sh"), Frame(1, "")});
    EXPECT_EQ(WaitFor(loader), 255);
    const std::string log = LoaderLog();
    EXPECT_NE(log.find("ProcessWorkerMode: StartIMService failed. (exCode: 111"), std::string::npos) << log;
    EXPECT_NE(log.find("Dialog ended. (result: 5)"), std::string::npos) << log;
    EXPECT_EQ(log.find("Dialog control 1004: Update failed"), std::string::npos) << log;
}

// The update failed: the dialog stays for OK and the loader ends with -1.
TEST_F(Loader, FailureOrRollbackLeavesTheDialogForOk)
{
    const pid_t loader = StartLoader();
    const std::string pipe = PipeOfServiceStart();
    ASSERT_FALSE(pipe.empty());
    Worker(pipe, {Frame(0, "Aktualizace se nezdařila"), Frame(2, "")});
    EXPECT_EQ(WaitFor(loader), 255);
    const std::string log = LoaderLog();
    EXPECT_NE(log.find("Dialog control 1004: Aktualizace se nezdařila"), std::string::npos);
    EXPECT_NE(log.find("Dialog control 1002 enabled"), std::string::npos);
    EXPECT_NE(log.find("Dialog ended. (result: 1002)"), std::string::npos);
}

// The whole way of a request: an unprivileged loader starts the real
// service, which starts the worker for that user; the worker reports over
// the loader's pipe (here a rollback that cannot run yet: its failure text,
// then the end).
class LoaderAndService : public Loader {
protected:
    // The program's own service, which every user may start.
    void InstallService() override
    {
        Service service;
        service.Install(L"Qel Maintenance Service2", qelwin::Utf8ToWideLossy(kLoaderProgram), L"-mode service");
        Permissions dacl = service.GetPermissions();
        ASSERT_TRUE(dacl.AddAllowedAce(Sid::Users(), kServiceUserAccess));
        dacl.SavePermissionsToService(service.GetHandle());
        // The loader writes its log as its own user.
        ::mkdir((tree.Path() + "/Qel Maintenance2").c_str(), 0777);
        ASSERT_EQ(::chmod((tree.Path() + "/Qel Maintenance2").c_str(), 0777), 0);
    }
    // The states and Win32 exit codes of the service's last run, once it
    // has stopped.
    std::string ServiceStates()
    {
        Service service;
        service.Open(L"Qel Maintenance Service2", false);
        std::vector<qelwin::SERVICE_STATUS> statuses;
        for (int i = 0; i < 250; ++i) {
            EXPECT_TRUE(qelwin::QueryServiceStatusRecord(service.GetHandle(), statuses));
            if (!statuses.empty() && statuses.back().dwCurrentState == qelwin::SERVICE_STOPPED)
                break;
            ::usleep(20000);
        }
        std::string states;
        for (const qelwin::SERVICE_STATUS& status : statuses) {
            EXPECT_EQ(status.dwServiceType, 0x30u);
            EXPECT_EQ(status.dwControlsAccepted, 5u);
            states += std::to_string(status.dwCurrentState) + " " + std::to_string(status.dwWin32ExitCode) + "\n";
        }
        return states;
    }
    std::string ModeLog(const std::string& mode, const std::string& line)
    {
        std::string log;
        for (int i = 0; i < 250 && log.find(line) == std::string::npos; ++i) {
            ::usleep(20000);
            log = tree.Read("Qel Maintenance2/QelMaintenance2-" + mode + ".log");
        }
        return log;
    }
};

TEST_F(LoaderAndService, UnprivilegedLoaderServiceAndWorker)
{
    SetInstallLocation(tree.Path() + "/pp");
    const pid_t loader = StartLoader("rollback", 65534);
    // The rollback failed (there is no backup): so does the loader.
    EXPECT_EQ(WaitFor(loader), 255);
    const std::string log = LoaderLog();
    EXPECT_NE(log.find("Dialog control 1004: Update and rollback to previous version failed."), std::string::npos)
        << log;
    EXPECT_NE(log.find("ListenOnGuiPipe: Message received. (Id: 2, Msg: )"), std::string::npos);
    EXPECT_NE(log.find("Dialog ended. (result: 1002)"), std::string::npos);
    // The worker ran for the loader's user, whatever the loader said.
    const std::string worker = ModeLog("worker", "wWinMain exit");
    EXPECT_NE(worker.find("-usid S-1-22-1-65534"), std::string::npos) << worker;
    EXPECT_NE(worker.find("ProcessWorkerMode: Rollback failed."), std::string::npos);
    // The service went from start-pending to running to stopped.
    EXPECT_EQ(ServiceStates(), "2 0\n4 0\n1 0\n");
}

TEST_F(LoaderAndService, AnotherUsersFolderIsRefused)
{
    SetInstallLocation(tree.Path() + "/elsewhere");
    Service service;
    service.Open(L"Qel Maintenance Service2", false);
    const std::string pp = tree.Path() + "/pp";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        const std::wstring wide = qelwin::Utf8ToWideLossy(pp);
        const wchar_t* words[] = {L"-op", L"rollback", L"-pp", wide.c_str(), L"-dp", L"/tmp", L"-guiPipe", L"x"};
        ::_exit(qelwin::StartServiceW(service.GetHandle(), 8, words) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string log = ModeLog("service", "Program folder is no installed product's.");
    EXPECT_NE(log.find("ERROR QelMaintenance - MaintenanceService::OnStart: Program folder is no installed product's. "
                       "(pp: " + pp + "/)"),
              std::string::npos)
        << log;
    // Refused: stopped at once with the exit code -1.
    EXPECT_EQ(ServiceStates(), "2 0\n1 4294967295\n");
    // No worker was started (this test's own lines share its log).
    EXPECT_EQ(tree.Read("Qel Maintenance2/QelMaintenance2-worker.log").find("wWinMain started"), std::string::npos);
}

// The service's control handler: a stop control that comes with the start
// is taken once the handler is registered, logged and reported as stopped
// with exit code 0. The test hands the service its start as the helper does.
TEST_F(LoaderAndService, AStopControlStopsTheService)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const auto word = [](std::string& out, const std::string& text) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
        out += text;
    };
    std::string start;
    for (int i = 0; i < 4; ++i)
        start += static_cast<char>(i == 0 ? 3 : 0);
    for (const char* text : {"Qel Maintenance Service2", "-op", "install"})
        word(start, text);
    start += std::string("\x01\0\0\0", 4); // SERVICE_CONTROL_STOP
    ASSERT_EQ(::write(pair[0], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    ::close(pair[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back("QEL_SERVICE_FD=3");
    environment.push_back("QEL_SERVICE_CALLER=0");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    const char* argv[] = {kLoaderProgram, "-mode", "service", nullptr};
    pid_t service = 0;
    ASSERT_EQ(::posix_spawn(&service, kLoaderProgram, &actions, nullptr, const_cast<char**>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    int status = 0;
    ::waitpid(service, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = tree.Read("Qel Maintenance2/QelMaintenance2-service.log");
    EXPECT_NE(log.find("INFO  QelMaintenance - MaintenanceService Stop"), std::string::npos) << log;
    const std::string states = ServiceStates();
    EXPECT_EQ(states.compare(0, 4, "2 0\n"), 0) << states;
    EXPECT_EQ(states.compare(states.size() - 4, 4, "1 0\n"), 0) << states;
}

// The refresh that a user's loader asks for at login, through the service,
// for uid 65534 (whose home, in this test's own view of the passwd file,
// is a folder of the tree): whatever the user linked in its hive or home,
// the root worker acts there only as the user.
class ServiceRefresh : public LoaderAndService {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the service control manager's helper runs as root";
        home = tree.Path() + "/home";
        std::ifstream system("/etc/passwd");
        std::string users;
        for (std::string line; std::getline(system, line);)
            if (line.compare(0, 7, "nobody:") != 0)
                users += line + "\n";
        tree.Write("passwd", users + "nobody:x:65534:65534:nobody:" + home + ":/usr/sbin/nologin\n");
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(::mount((tree.Path() + "/passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr), 0);
        bound = true;
        LoaderAndService::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string chrome = tree.Write("machine/chrome.json", "{\"name\": \"cz.qel.qelpkiservice.host\"}\n");
        const std::string firefox = tree.Write("machine/firefox.json", "{\"name\": \"cz.qel.qelpkiservice.host\"}\n");
        SetMachineDefault("Software\\Google\\Chrome\\NativeMessagingHosts\\cz.qel.qelpkiservice.host", chrome);
        SetMachineDefault("Software\\Mozilla\\NativeMessagingHosts\\cz.qel.qelpkiservice.host", firefox);
        // Root's own: a folder nobody may enter and a file only root reads.
        victim = tree.Write("secret/victim", "root's own\n");
        ASSERT_EQ(::chmod((tree.Path() + "/secret").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    }
    void TearDown() override
    {
        LoaderAndService::TearDown();
        if (bound)
            ::umount2("/etc/passwd", MNT_DETACH);
    }
    static void SetMachineDefault(const char* subkey, const std::string& value)
    {
        using namespace qelwin;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // A shell command as uid 65534; its output and exit code.
    static std::string AsNobody(const std::string& command)
    {
        return Shell("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + command + "' 2>/dev/null; echo $?");
    }
    // The loader's refresh as uid 65534; the worker's log of that run.
    std::string Refresh()
    {
        ::unlink((tree.Path() + "/Qel Maintenance2/QelMaintenance2-worker.log").c_str());
        // As the login starts it: no program or data folder.
        const char* argv[] = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kLoaderProgram,
                              "-mode", "loader", "-op", "refreshQelPKIServiceRegistryKeys", nullptr};
        // The service's last run may still be ending (its start then fails).
        int loaderExit = -1;
        for (int attempt = 0; attempt < 50 && loaderExit != 0; ++attempt) {
            if (attempt > 0)
                ::usleep(100000);
            pid_t loader = 0;
            EXPECT_EQ(::posix_spawn(&loader, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
            loaderExit = WaitFor(loader);
        }
        EXPECT_EQ(loaderExit, 0);
        const std::string log = ModeLog("worker", "wWinMain exit");
        EXPECT_NE(log.find("-usid S-1-22-1-65534"), std::string::npos)
            << LoaderLog() << tree.Read("Qel Maintenance2/QelMaintenance2-service.log");
        return log;
    }
    // Root's file and folder as they were: owner, mode, content, listing.
    std::string RootsOwn()
    {
        struct stat info {};
        if (::lstat(victim.c_str(), &info) != 0)
            return "missing";
        return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
               std::to_string(info.st_mode & 07777) + " " + tree.Read("secret/victim") + Shell("ls -A '" + tree.Path() + "/secret'");
    }

    std::string home, victim;
    bool bound = false;
};

TEST_F(ServiceRefresh, NoLinkOfTheUsersLeadsRootToItsOwnFiles)
{
    const std::string rootsOwn = RootsOwn();
    ASSERT_EQ(rootsOwn, "0:0 384 root's own\nvictim\n");
    const std::string secret = tree.Path() + "/secret";
    // Each link the user may place on the refresh's way: to root's file, or
    // to root's folder.
    const struct {
        const char* folders;
        const char* link;
        std::string target;
    } cases[] = {
        {".config/qel-registry", ".config/qel-registry/HKEY_CURRENT_USER.json.lock", victim},
        {".config/qel-registry", ".config/qel-registry/HKEY_CURRENT_USER.json", victim},
        {".config", ".config/qel-registry", secret},
        {"", ".config", secret},
        {".config/chromium/NativeMessagingHosts", ".config/chromium/NativeMessagingHosts/cz.qel.qelpkiservice.host.json", victim},
        {".config", ".config/chromium", secret},
        {"", ".mozilla", secret},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        Shell("rm -rf '" + home + "' && mkdir '" + home + "' && chown 65534:65534 '" + home + "'");
        ASSERT_EQ(AsNobody("cd " + home + " && mkdir -p ./" + c.folders + " && ln -s " + c.target + " " + c.link),
                  "0\n");
        Refresh();
        EXPECT_EQ(RootsOwn(), rootsOwn);
        EXPECT_EQ(AsNobody("cat " + victim), "1\n");
        // Nothing of root's below the user's home.
        EXPECT_EQ(Shell("find '" + home + "' ! -user 65534 | wc -l"), "0\n");
    }

    // Where the user's files are its own, the keys are written, the user's.
    Shell("rm -rf '" + home + "' && mkdir '" + home + "' && chown 65534:65534 '" + home + "'");
    const std::string log = Refresh();
    EXPECT_NE(log.find("ProcessWorkerMode: QelPKIServiceRegistryKeys refreshed."), std::string::npos) << log;
    EXPECT_EQ(AsNobody("grep -c NativeMessagingHosts " + home + "/.config/qel-registry/HKEY_CURRENT_USER.json"),
              "2\n0\n");
    EXPECT_EQ(Shell("find '" + home + "' ! -user 65534 | wc -l"), "0\n");
    EXPECT_EQ(Shell("find '" + home + "' -type f | sort | sed 's|" + home + "/||'"),
              ".config/chromium/NativeMessagingHosts/cz.qel.qelpkiservice.host.json\n"
              ".config/qel-registry/HKEY_CURRENT_USER.json\n"
              ".config/qel-registry/HKEY_CURRENT_USER.json.lock\n"
              ".mozilla/native-messaging-hosts/cz.qel.qelpkiservice.host.json\n");
}

} // namespace
