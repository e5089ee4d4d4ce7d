// The worker's update from a staged package, as the program runs it: a
// signed manifest, the delete list, the backup and its rollback. A python3
// peer plays the loader and records the frames of the GUI pipe.
#include "maintenance/PipeMessage.h"
#include "maintenance/Service.h"
#include "maintenance/Sha1Hash.h"
#include "ManifestSigningFixture.h"
#include "ServiceManagerFixture.h"

#include <platform/CertStore.h>
#include <platform/FileLock.h>
#include <platform/CryptoApiStore.h>
#include <testsupport/TrustedRoots.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <sys/sysmacros.h>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>
#include <chrono>
#include <regex>
#include <csignal>
#include <spawn.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace QelMaintenance;

namespace {

// A worker's peak memory while it refuses a huge manifest; the sanitizers'
// shadow memory and quarantine raise every process's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kWorkerPeakBoundKb = 192 * 1024;
#else
constexpr long kWorkerPeakBoundKb = 64 * 1024;
#endif


const char kWorkerProgram[] = QEL_MAINTENANCE_PROGRAM;
const char kLoaderPeer[] = QEL_PIPE_PEER;

// What the loader gets from an update that installs.
const std::vector<std::string> kInstalledTranscript = {
    "0 Waiting for close of client application", "0 Pre upgrade actions are starting.", "0 Removing old files",
    "0 Copying new files", "0 Update successfully finished", "1 "};

class StagedUpdate : public ManifestSigning {
protected:
    void SetUp() override
    {
        ManifestSigning::SetUp();
        Configure();
        if (IsSkipped())
            return;
        ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
        tree.Write("pp/keep.txt", "keep\n");
        tree.Write("pp/old.txt", "old\n");
        tree.Write("pp/oldfolder/x", "x\n");
        tree.Write("pp/top.txt", "top 1\n");
        ASSERT_EQ(::chmod((tree.Path() + "/pp/old.txt").c_str(), 0640), 0);
        ASSERT_EQ(::chmod((tree.Path() + "/pp/oldfolder").c_str(), 0700), 0);
        // An access entry of its own, another owner, the longest name.
        tree.Write("pp/acl.txt", "acl\n");
        Shell("setfacl -m u:65534:r '" + tree.Path() + "/pp/acl.txt'; chown 65534:65534 '" + tree.Path() +
              "/pp/keep.txt'");
        tree.Write("pp/" + std::string(255, 'n'), "long\n");
        Shell("cp -a '" + tree.Path() + "/pp' '" + tree.Path() + "/snapshot'");
        tree.Write("dp/update/top.txt", "top 2\n");
        tree.Write("dp/update/bin/new.txt", "new\n");
    }
    std::string HashOf(const std::string& relative)
    {
        Sha1Hash hash;
        hash.CalcFromFile(qelwin::Utf8ToWideLossy(tree.Path() + "/" + relative));
        return hash.Print();
    }
    // The manifest over the staged files, with `extra` inside it and
    // `upgradeFiles` among them.
    void Stage(const std::string& deleteList, const std::string& extra = std::string(),
               const std::string& topHash = std::string(), const std::string& upgradeFiles = std::string())
    {
        tree.Write("dp/update/._QEL_UPGRADE_delete", deleteList);
        const std::string document =
            "<QEL_UPGRADE version=\"1\"><UpgradeFiles><File hash=\"" +
            (topHash.empty() ? HashOf("dp/update/top.txt") : topHash) + "\">top.txt</File><File hash=\"" +
            HashOf("dp/update/bin/new.txt") + "\">bin\\new.txt</File>" + upgradeFiles + "</UpgradeFiles>" + extra +
            "</QEL_UPGRADE>";
        TestSupport::WriteFile(tree.Path() + "/dp/update/qel_upgrade.xml.oxb",
                               Package(kThumbprint, Signature(Text(document)), Text(document)));
    }
    // Runs the worker with the peer as its loader; its exit status. With
    // `peakKb`, the highest resident size (VmHWM) /proc showed of it.
    int RunWorker(const char* operation = "update", const std::vector<std::string>& extra = {},
                  long* peakKb = nullptr)
    {
        const pid_t worker = StartWorker(operation, extra);
        int status = 0;
        while (::waitpid(worker, &status, peakKb != nullptr ? WNOHANG : 0) == 0) {
            *peakKb = std::max(*peakKb, PeakKbOf(worker));
            ::usleep(2000);
        }
        int peerStatus = 0;
        ::waitpid(m_peer, &peerStatus, 0);
        EXPECT_TRUE(WIFEXITED(peerStatus) && WEXITSTATUS(peerStatus) == 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A file of /proc as it reads now; empty when the process has gone
    // meanwhile (a stream would throw on that read error).
    static std::string ProcFile(const std::string& path)
    {
        std::string text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return text;
    }
    static long PeakKbOf(pid_t pid)
    {
        std::istringstream in(ProcFile("/proc/" + std::to_string(pid) + "/status"));
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, 6, "VmHWM:") == 0)
                return std::stol(line.substr(6));
        return 0;
    }
    // Starts the worker (and the peer that plays its loader, on the pipe
    // `pipe`, recording into "frames" plus the pipe's number).
    pid_t StartWorker(const char* operation, const std::vector<std::string>& extra,
                      const std::string& pipe = "QelMaintenance_test_1")
    {
        const std::string socket = tree.Path() + "/qel-pipes/" + pipe,
                          out = tree.Path() + "/frames" + (pipe == "QelMaintenance_test_1" ? "" : pipe);
        const char* peerArgv[] = {"/usr/bin/python3", kLoaderPeer, "server", socket.c_str(), out.c_str(), "0", nullptr};
        pid_t peer = 0;
        ::mkdir((tree.Path() + "/qel-pipes").c_str(), 01733);
        ::chmod((tree.Path() + "/qel-pipes").c_str(), 01733);
        EXPECT_EQ(::posix_spawn(&peer, peerArgv[0], nullptr, nullptr, const_cast<char**>(peerArgv), environ), 0);
        struct stat info {};
        for (int i = 0; i < 250 && ::stat(socket.c_str(), &info) != 0; ++i)
            ::usleep(20000);
        const std::string pp = tree.Path() + "/pp", dp = tree.Path() + "/dp", lpid = std::to_string(peer);
        std::vector<const char*> argv = {kWorkerProgram, "-mode", "worker", "-op", operation, "-lang", "2",
                                         "-pp", pp.c_str(), "-dp", dp.c_str(), "-guiPipe", pipe.c_str(),
                                         "-lpid", lpid.c_str()};
        for (const std::string& word : extra)
            argv.push_back(word.c_str());
        argv.push_back(nullptr);
        pid_t worker = 0;
        EXPECT_EQ(::posix_spawn(&worker, kWorkerProgram, nullptr, nullptr, const_cast<char**>(argv.data()), environ),
                  0);
        m_peer = peer;
        return worker;
    }
    // The frames the loader got, as (id, text) lines.
    std::vector<std::string> Transcript(const std::string& file = "frames")
    {
        std::vector<std::string> lines;
        const std::string hex = tree.Read(file);
        size_t start = 0;
        for (size_t end = hex.find('\n'); end != std::string::npos; start = end + 1, end = hex.find('\n', start)) {
            std::string bytes;
            for (size_t i = start; i + 1 < end; i += 2)
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            const auto message = DecodePipeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            lines.push_back(message ? std::to_string(message->id) + " " + qelwin::WideToUtf8Lossy(message->msg)
                                    : std::string("?"));
        }
        return lines;
    }
    std::string Differences(const std::string& a, const std::string& b)
    {
        return Shell("diff -r '" + tree.Path() + "/" + a + "' '" + tree.Path() + "/" + b + "' 2>&1; "
                     "cd '" + tree.Path() + "/" + a + "' && find . -printf '%P %U:%G %m\\n' | sort > ../a.list; "
                     "cd '" + tree.Path() + "/" + b + "' && find . -printf '%P %U:%G %m\\n' | sort > ../b.list; "
                     "diff ../a.list ../b.list; "
                     "cd '" + tree.Path() + "/" + a + "' && getfacl -R -p . 2>/dev/null > ../a.acl; "
                     "cd '" + tree.Path() + "/" + b + "' && getfacl -R -p . 2>/dev/null > ../b.acl; "
                     "diff ../a.acl ../b.acl");
    }
    bool RollbackValueExists()
    {
        using namespace qelwin;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion\\runonce", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        const bool found = RegQueryValueExA(key, "Qel Maintenance Service2 - Rollback", nullptr, nullptr, nullptr,
                                            nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found;
    }
    // Names, modes, owners, sizes and contents of the program folder.
    std::string Product()
    {
        return Shell("cd '" + tree.Path() + "/pp' && find . -printf '%p %m %u %s\\n' | sort && "
                     "find . -type f -exec sha256sum {} + | sort");
    }
    // Staged files with the stager's modes: a replaced one (the product's
    // 0640), a new executable and a new plain file; the manifest entry of
    // the plain one.
    std::string StageWithStagersModes()
    {
        tree.Write("dp/update/bin/plain.txt", "plain\n");
        Shell("chmod 0640 '" + tree.Path() + "/pp/top.txt'; cd '" + tree.Path() +
              "/dp/update' && chmod 0777 top.txt bin/new.txt && chmod 0666 bin/plain.txt");
        return "<File hash=\"" + HashOf("dp/update/bin/plain.txt") + "\">bin\\plain.txt</File>";
    }
    void ExpectProductsModes()
    {
        EXPECT_EQ(Shell("cd '" + tree.Path() + "/pp' && stat -c '%n %a %U:%G' top.txt bin/new.txt bin/plain.txt"),
                  "top.txt 640 root:root\nbin/new.txt 755 root:root\nbin/plain.txt 644 root:root\n");
        tree.Write("expected/bin/plain.txt", "plain\n");
    }
    bool Exists(const std::string& relative)
    {
        struct stat info {};
        return ::lstat((tree.Path() + "/" + relative).c_str(), &info) == 0;
    }
    // The program folder as the staged package and the delete list
    // "old.txt", "oldfolder" leave it (with `retiredGone` false: as the
    // package leaves it, the retired files kept), with no trace of the
    // update.
    void ExpectInstalled(bool retiredGone = true)
    {
        if (!retiredGone) {
            tree.Write("expected/old.txt", "old\n");
            tree.Write("expected/oldfolder/x", "x\n");
        }
        tree.Write("expected/keep.txt", "keep\n");
        tree.Write("expected/acl.txt", "acl\n");
        tree.Write("expected/" + std::string(255, 'n'), "long\n");
        tree.Write("expected/top.txt", "top 2\n");
        tree.Write("expected/bin/new.txt", "new\n");
        EXPECT_EQ(Shell("diff -r '" + tree.Path() + "/pp' '" + tree.Path() + "/expected' 2>&1"), "");
        EXPECT_FALSE(Exists("dp/update"));
        EXPECT_FALSE(Exists("dp/backup"));
        EXPECT_FALSE(RollbackValueExists());
    }

    // True once the worker's log holds `line` `times` times (waiting at
    // most 20 s).
    bool LogHoldsTimes(const std::string& line, int times)
    {
        const auto count = [&] {
            const std::string log = Log();
            int found = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++found;
            return found;
        };
        for (int i = 0; i < 2000 && count() < times; ++i)
            ::usleep(10000);
        return count() >= times;
    }
    // The run's turn, held by the test as a run in progress holds it.
    int HoldRunTurn()
    {
        ::mkdir((tree.Path() + "/qel-maintenance").c_str(), 0700);
        const int fd = ::open((tree.Path() + "/qel-maintenance/lock").c_str(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // A package whose post-upgrade program notes the data folder of its
    // worker in "order".
    void StageNotingPackage()
    {
        tree.Write("dp/update/bin/note.sh", "#!/bin/sh\ntr '\\0' '\\n' < /proc/$PPID/cmdline | grep -A1 -x -- -dp | "
                                            "tail -1 >> '" + tree.Path() + "/order'\n");
        ::chmod((tree.Path() + "/dp/update/bin/note.sh").c_str(), 0755);
        Stage("\n\n", "<PostUpgradeActions><RunFile>bin\\note.sh</RunFile></PostUpgradeActions>",
              std::string(), "<File hash=\"" + HashOf("dp/update/bin/note.sh") + "\">bin\\note.sh</File>");
    }
    // The exit codes of the runs (worker, peer), once they have ended.
    static std::vector<int> EndCodes(const std::vector<std::pair<pid_t, pid_t>>& runs)
    {
        std::vector<int> codes;
        for (const auto& run : runs) {
            int status = 0;
            ::waitpid(run.first, &status, 0);
            ::waitpid(run.second, nullptr, 0);
            codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        return codes;
    }

    pid_t m_peer = 0;
};

TEST_F(StagedUpdate, InstallsThePackageAndRemovesTheBackup)
{
    Stage("old.txt\n\noldfolder\n", std::string(), std::string(), StageWithStagersModes());
    EXPECT_EQ(RunWorker(), 0);
    ExpectProductsModes();
    ExpectInstalled();
    EXPECT_EQ(Transcript(), kInstalledTranscript);
}

// A caller's data folder with an empty backup: the rollback finds no
// complete backup of its own and changes nothing.
TEST_F(StagedUpdate, ARollbackWithoutACompleteBackupChangesNothing)
{
    ASSERT_EQ(::mkdir((tree.Path() + "/dp/backup").c_str(), 0755), 0);
    const std::string before = Product();
    EXPECT_EQ(RunWorker("rollback"), 255);
    EXPECT_EQ(Product(), before);
    EXPECT_NE(Log().find("RunRollback: No complete backup of the program folder. Nothing is changed."),
              std::string::npos);
    EXPECT_EQ(Transcript().back(), "2 ");
}

// A manifest far larger than any manifest: refused before anything of the
// package is copied, and never read whole.
TEST_F(StagedUpdate, AHugeManifestIsRefusedBeforeAnyCopy)
{
    // A signed manifest, grown to 1 GiB (sparse), beside a file as large.
    Stage("\n\n");
    Shell("truncate -s 1G '" + tree.Path() + "/dp/update/qel_upgrade.xml.oxb' '" + tree.Path() +
          "/dp/update/big.bin'");
    long peakKb = 0;
    EXPECT_EQ(RunWorker("update", {}, &peakKb), 255);
    EXPECT_EQ(Log().find("big.bin"), std::string::npos);
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, kWorkerPeakBoundKb);
    EXPECT_NE(Log().find("DoHostUpdate: Config file not loaded."), std::string::npos);
    EXPECT_FALSE(Exists("qel-maintenance/staged"));
    EXPECT_EQ(Differences("pp", "snapshot"), "");
}

// Files beside the manifest that it does not name are not staged, so not
// installed.
TEST_F(StagedUpdate, OnlyTheFilesTheManifestNamesAreStaged)
{
    tree.Write("dp/update/bin/unnamed.so", "not in the manifest\n");
    Stage("\n\n");
    EXPECT_EQ(RunWorker(), 0);
    EXPECT_FALSE(Exists("pp/bin/unnamed.so"));
    EXPECT_EQ(tree.Read("pp/bin/new.txt"), "new\n");
}

// A caller's data folder naming an update folder of someone else's: the
// update installs, but that folder is not removed.
TEST_F(StagedUpdate, AnUpdateFolderThatIsNotTheCallersStays)
{
    Stage("\n\n");
    EXPECT_EQ(RunWorker("update", {"-usid", "S-1-22-1-65534"}), 0);
    EXPECT_EQ(tree.Read("pp/bin/new.txt"), "new\n");
    EXPECT_TRUE(Exists("dp/update/top.txt"));
    EXPECT_NE(Log().find("RemoveUpdateFolder: Update folder is not the caller's; it stays."), std::string::npos);
}

// Runs waiting for the one in progress (here the test holds its turn) are
// served in the order they came; a rollback that comes after them finds no
// backup left to restore.
TEST_F(StagedUpdate, WaitingRunsAreServedInTheOrderTheyCame)
{
    StageNotingPackage();
    qelwin::FileDescriptor turn(HoldRunTurn());
    ASSERT_GE(turn.Get(), 0);
    std::vector<std::pair<pid_t, pid_t>> runs;
    std::string expected;
    for (int n = 1; n <= 3; ++n) {
        const std::string dp = tree.Path() + "/dp" + std::to_string(n);
        Shell("cp -a '" + tree.Path() + "/dp' '" + dp + "'");
        runs.emplace_back(StartWorker("update", {"-dp", dp}, "QelMaintenance_test_" + std::to_string(n + 1)), m_peer);
        ASSERT_TRUE(LogHoldsTimes("this one waits for it", n)) << Log();
        expected += dp + "\n";
    }
    runs.emplace_back(StartWorker("rollback", {}, "QelMaintenance_test_5"), m_peer);
    ASSERT_TRUE(LogHoldsTimes("this one waits for it", 4)) << Log();
    turn.Reset(-1);
    const std::vector<int> codes = EndCodes(runs);
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(tree.Read("order"), expected);
    EXPECT_EQ(Transcript("framesQelMaintenance_test_5").back(), "2 ");
    EXPECT_NE(Log().find("RunRollback: No complete backup of the program folder. Nothing is changed."),
              std::string::npos);
}

// Root's runs that wait are served before the users' runs waiting for the
// same turn, even those that came first.
TEST_F(StagedUpdate, RootsRunsAreServedBeforeTheUsersThatWait)
{
    StageNotingPackage();
    const std::string users = tree.Path() + "/dpu", roots = tree.Path() + "/dp";
    Shell("cp -a '" + roots + "' '" + users + "' && chown -R 65534:65534 '" + users + "'");
    qelwin::FileDescriptor turn(HoldRunTurn());
    ASSERT_GE(turn.Get(), 0);
    std::vector<std::pair<pid_t, pid_t>> runs;
    runs.emplace_back(StartWorker("update", {"-dp", users, "-usid", "S-1-22-1-65534"}, "QelMaintenance_test_2"),
                      m_peer);
    ASSERT_TRUE(LogHoldsTimes("this one waits for it", 1)) << Log();
    runs.emplace_back(StartWorker("update", {}, "QelMaintenance_test_3"), m_peer);
    ASSERT_TRUE(LogHoldsTimes("this one waits for it", 2)) << Log();
    turn.Reset(-1);
    const std::vector<int> codes = EndCodes(runs);
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << Log();
    EXPECT_EQ(tree.Read("order"), roots + "\n" + users + "\n");
}

// A run waiting for its host program holds no turn: another run goes
// through meanwhile, and the first installs once the host has gone.
TEST_F(StagedUpdate, AWaitForTheHostProgramHoldsNoTurn)
{
    Stage("\n\n");
    Shell("cp -a '" + tree.Path() + "/dp' '" + tree.Path() + "/dp2'");
    const pid_t host = ::fork();
    if (host == 0) {
        ::usleep(25000000);
        ::_exit(0);
    }
    const pid_t first = StartWorker("update", {"-hpid", std::to_string(host)});
    const pid_t firstPeer = m_peer;
    ASSERT_TRUE(LogHoldsTimes("Waiting for host process to close", 1)) << Log();
    const pid_t second = StartWorker("update", {"-dp", tree.Path() + "/dp2"}, "QelMaintenance_test_2");
    int status = -1;
    for (int i = 0; i < 1500 && ::waitpid(second, &status, WNOHANG) == 0; ++i)
        ::usleep(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Log();
    EXPECT_EQ(::waitpid(host, nullptr, WNOHANG), 0) << "the host has ended";
    EXPECT_EQ(Log().find("this one waits for it"), std::string::npos);
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
    if (::waitpid(second, &status, WNOHANG) == 0) {
        ::kill(second, SIGKILL);
        ::waitpid(second, nullptr, 0);
    }
    ::waitpid(m_peer, nullptr, 0);
    ::waitpid(first, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::waitpid(firstPeer, nullptr, 0);
    EXPECT_FALSE(Exists("dp2/update"));
    ExpectInstalled(false);
}

TEST_F(StagedUpdate, FailuresAfterTheFirstChangeRollBack)
{
    // top.txt listed with another SHA-1: found while copying, after the old
    // files went.
    Stage("old.txt\n\noldfolder\n", std::string(), "0123456789ABCDEF0123456789ABCDEF01234567");
    EXPECT_EQ(RunWorker(), 255);
    EXPECT_EQ(Differences("pp", "snapshot"), "");
    EXPECT_FALSE(Exists("dp/backup"));
    EXPECT_FALSE(RollbackValueExists());
    const std::vector<std::string> transcript = Transcript();
    ASSERT_GE(transcript.size(), 3u);
    EXPECT_EQ(transcript[transcript.size() - 3], "0 Update failed");
    EXPECT_EQ(transcript[transcript.size() - 2], "0 Update failed. Rollback to previous version succesfully done.");
    EXPECT_EQ(transcript.back(), "2 ");
    EXPECT_NE(Log().find("DoHostUpdate: Exception occured. (exCode: 143"), std::string::npos);
}

TEST_F(StagedUpdate, NamesOutsideTheirFoldersAreRefused)
{
    const struct {
        const char* deleteList;
        const char* extra;
        const char* logged;
    } cases[] = {
        {"..\\x\n\n", "", "DoHostUpdate: Exception occured. (exCode: 141"},
        {"\n/etc\n", "", "DoHostUpdate: Exception occured. (exCode: 141"},
        {"\n\n", "<PostUpgradeActions><RunFile>..\\..\\bin\\sh</RunFile></PostUpgradeActions>",
         "DoHostUpdate: Exception occured. (exCode: 142"},
        {"\n\n", "<RunAfterUpgrade>/bin/sh</RunAfterUpgrade>", "DoHostUpdate: Exception occured. (exCode: 142"},
        {"\n\n", "<SetupFolder>..</SetupFolder>", "DoHostUpdate: Exception occured. (exCode: 142"},
        // A program the manifest does not list among the upgrade files.
        {"\n\n", "<PostUpgradeActions><RunFile>keep.txt</RunFile></PostUpgradeActions>",
         "DoHostUpdate: Exception occured. (exCode: 142"},
    };
    for (const auto& c : cases) {
        Stage(c.deleteList, c.extra);
        EXPECT_EQ(RunWorker(), 255) << c.deleteList << c.extra;
        EXPECT_EQ(Differences("pp", "snapshot"), "") << c.deleteList << c.extra;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.deleteList << c.extra;
        EXPECT_EQ(Transcript().back(), "2 ");
        Shell("rm -f '" + tree.Path() + "/Qel Maintenance2/QelMaintenance2-worker.log'");
    }
}

TEST_F(StagedUpdate, SetupProgramsAndTheirFailure)
{
    tree.Write("dp/update/setup/prep.sh", "#!/bin/sh\necho \"$1\" > '" + tree.Path() + "/setup-ran'\nexit 1\n");
    ::chmod((tree.Path() + "/dp/update/setup/prep.sh").c_str(), 0755);
    Stage("\n\n",
          "<SetupFolder>setup</SetupFolder><SetupFiles><File hash=\"" + HashOf("dp/update/setup/prep.sh") +
              "\" args=\"{__INSTALL_PATH__}\">prep.sh</File></SetupFiles>");
    EXPECT_EQ(RunWorker(), 255);
    EXPECT_EQ(tree.Read("setup-ran"), tree.Path() + "/pp/\n");
    EXPECT_NE(Log().find("DoHostUpdate: Exception occured. (exCode: 144"), std::string::npos);
    EXPECT_EQ(Differences("pp", "snapshot"), "");
    const std::vector<std::string> transcript = Transcript();
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "0 Prerequisite setup is starting."), transcript.end());
}

// The machine stops during the update: the RunOnce value's rollback, run
// after the value is gone (as Windows removes it first), restores the
// program folder and reports success.
TEST_F(StagedUpdate, RollbackFromTheRunOnceValue)
{
    tree.Write("dp/update/bin/stop.sh", "#!/bin/sh\nkill -9 $PPID\nsleep 5\n");
    ::chmod((tree.Path() + "/dp/update/bin/stop.sh").c_str(), 0755);
    Stage("old.txt\n\noldfolder\n", "<PostUpgradeActions><RunFile>bin\\stop.sh</RunFile></PostUpgradeActions>",
          std::string(), "<File hash=\"" + HashOf("dp/update/bin/stop.sh") + "\">bin\\stop.sh</File>");
    EXPECT_NE(RunWorker(), 0);
    EXPECT_FALSE(Exists("pp/old.txt"));
    ASSERT_TRUE(RollbackValueExists());
    using namespace qelwin;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion\\runonce", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    char command[4096] = {};
    DWORD size = sizeof command;
    ASSERT_EQ(RegQueryValueExA(key, "Qel Maintenance Service2 - Rollback", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(command), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(command), "\"" + std::string(kWorkerProgram) + "\" -mode loader -op rollback -pp \"" +
                                        tree.Path() + "/pp/\" -dp \"" + tree.Path() + "/dp/\" -usid S-1-5-32-544 -lang 2");
    ASSERT_EQ(RegDeleteValueA(key, "Qel Maintenance Service2 - Rollback"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The loader hands the same options to the worker.
    EXPECT_EQ(RunWorker("rollback"), 0);
    EXPECT_EQ(Differences("pp", "snapshot"), "");
    EXPECT_FALSE(Exists("dp/backup"));
    EXPECT_FALSE(Exists("dp/update"));
    const std::vector<std::string> transcript = Transcript();
    ASSERT_GE(transcript.size(), 2u);
    EXPECT_EQ(transcript[transcript.size() - 2], "0 Update failed. Rollback to previous version succesfully done.");
    EXPECT_EQ(transcript.back(), "2 ");
}

// A user's data folder whose path holds a quote: the rollback value could
// not name it (the quote would end the name, and what follows would be
// options of root's rollback: a "-usid" of the administrators, the user's
// own swallowed by the quote), so the update is refused before anything
// changes and no value is written.
TEST_F(StagedUpdate, AFolderTheRollbackValueCannotNameTakesNoUpdate)
{
    tree.Write("dp/update/bin/stop.sh", "#!/bin/sh\nkill -9 $PPID\nsleep 5\n");
    ::chmod((tree.Path() + "/dp/update/bin/stop.sh").c_str(), 0755);
    Stage("old.txt\n\noldfolder\n", "<PostUpgradeActions><RunFile>bin\\stop.sh</RunFile></PostUpgradeActions>",
          std::string(), "<File hash=\"" + HashOf("dp/update/bin/stop.sh") + "\">bin\\stop.sh</File>");
    // The value would read "-dp \"<tree>/q\" -usid S-1-5-32-544 -x /dp/\" -usid <the user's> ...": the
    // administrators' "-usid", the user's inside the quote the name opened.
    const std::string odd = "q\" -usid S-1-5-32-544 -x ";
    Shell("cd '" + tree.Path() + "' && mkdir '" + odd + "' && mv dp '" + odd + "/dp' && chown -R 65534:65534 '" +
          odd + "/dp'");
    // As the service hands a user's request on.
    EXPECT_NE(RunWorker("update", {"-dp", tree.Path() + "/" + odd + "/dp", "-usid", "S-1-22-1-65534"}), 0);
    EXPECT_EQ(Differences("pp", "snapshot"), "");
    EXPECT_FALSE(RollbackValueExists());
    EXPECT_NE(Log().find("CreateBackup: The folders cannot be written to the rollback value."), std::string::npos);
    EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/qel-maintenance/products' 2>/dev/null; true"), "");
}

// A backup of an older version, which names no user: root's rollback acts
// in the data folder only when it is root's own all the way; else it is
// refused and nothing changes (the folder is never read as another user).
TEST_F(StagedUpdate, ARollbackOfABackupThatNamesNoUser)
{
    tree.Write("dp/update/bin/stop.sh", "#!/bin/sh\nkill -9 $PPID\nsleep 5\n");
    ::chmod((tree.Path() + "/dp/update/bin/stop.sh").c_str(), 0755);
    Stage("old.txt\n\noldfolder\n", "<PostUpgradeActions><RunFile>bin\\stop.sh</RunFile></PostUpgradeActions>",
          std::string(), "<File hash=\"" + HashOf("dp/update/bin/stop.sh") + "\">bin\\stop.sh</File>");
    Shell("cp -a '" + tree.Path() + "/dp' '" + tree.Path() + "/staged-dp'");
    for (const bool rootsOwn : {true, false}) {
        Shell("cd '" + tree.Path() + "' && rm -rf dp pp && cp -a staged-dp dp && cp -a snapshot pp");
        EXPECT_NE(RunWorker(), 0) << rootsOwn;
        ASSERT_TRUE(RollbackValueExists()) << rootsOwn;
        // As the older version left it: no record of the caller, a value
        // without -usid.
        EXPECT_EQ(Shell("cd '" + tree.Path() + "/qel-maintenance/products' && ls */caller | wc -l && rm */caller"),
                  "1\n");
        using namespace qelwin;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion\\runonce", 0,
                                KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        const std::string old = "\"" + std::string(kWorkerProgram) + "\" -mode loader -op rollback -pp \"" +
                                tree.Path() + "/pp/\" -dp \"" + tree.Path() + "/dp/\" -lang 2";
        ASSERT_EQ(RegSetValueExA(key, "Qel Maintenance Service2 - Rollback", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(old.c_str()), static_cast<DWORD>(old.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        if (!rootsOwn)
            Shell("chown -R 65534:65534 '" + tree.Path() + "/dp'");
        const std::string before = Product();
        EXPECT_EQ(RunWorker("rollback"), rootsOwn ? 0 : 255) << rootsOwn;
        if (rootsOwn) {
            EXPECT_EQ(Differences("pp", "snapshot"), "");
        } else {
            EXPECT_EQ(Product(), before);
        }
        EXPECT_EQ(RollbackValueExists(), !rootsOwn);
        EXPECT_EQ(Exists("dp/update/top.txt"), !rootsOwn);
        EXPECT_EQ(Log().find("RunRollback: The backup is root's and the data folder is not root's own all the way; "
                             "the rollback is refused and nothing is changed.") != std::string::npos,
                  !rootsOwn);
        Shell("rm -f '" + tree.Path() + "/Qel Maintenance2/QelMaintenance2-worker.log'");
    }
}

// The log folder is everybody's (each user's loader writes its log there):
// a link a user put in place of root's log leads root's lines nowhere.
TEST_F(StagedUpdate, RootWritesItsLogOnlyToAFileOfItsOwn)
{
    tree.Write("victim", "root's\n");
    const std::string folder = tree.Path() + "/Qel Maintenance2";
    Shell("chmod 0600 '" + tree.Path() + "/victim' && chmod 0777 '" + folder + "' && rm -f '" + folder +
          "/QelMaintenance2-worker.log' && cd '" + folder +
          "' && setpriv --reuid=65534 --regid=65534 --clear-groups ln -s ../victim QelMaintenance2-worker.log");
    EXPECT_EQ(RunWorker("rollback"), 255);
    EXPECT_EQ(tree.Read("victim"), "root's\n");
    EXPECT_EQ(Transcript().back(), "2 ");
}

// A COM server for the system folder, newer than the installed one: copied,
// then registered by regsvr32, whose failure is logged and stops nothing.
TEST_F(StagedUpdate, ComServersAreCopiedAndRegistered)
{
    const std::string system = tree.Path() + "/system", marker = tree.Path() + "/registered";
    ASSERT_EQ(::mkdir(system.c_str(), 0755), 0);
    Shell("cp '" + std::string(kWorkerProgram) + "' '" + system + "/libqelcom.so'");
    tree.Write("dp/update/_QEL_UPGRADE_SYSTEM_COM/libqelcom.so", tree.Read(QEL_TEST_COMSERVER));
    setenv("QEL_SYSTEMFOLDER", system.c_str(), 1);
    setenv("QEL_TEST_COMSERVER_MARKER", marker.c_str(), 1);
    for (const bool fails : {false, true}) {
        if (fails) {
            setenv("QEL_TEST_COMSERVER_FAIL", "1", 1);
            Shell("cp '" + std::string(kWorkerProgram) + "' '" + system + "/libqelcom.so'");
            tree.Write("dp/update/top.txt", "top 2\n");
            tree.Write("dp/update/bin/new.txt", "new\n");
            tree.Write("dp/update/_QEL_UPGRADE_SYSTEM_COM/libqelcom.so", tree.Read(QEL_TEST_COMSERVER));
        }
        Stage("\n\n", std::string(), std::string(),
              "<File hash=\"" + HashOf("dp/update/_QEL_UPGRADE_SYSTEM_COM/libqelcom.so") +
                  "\">_QEL_UPGRADE_SYSTEM_COM\\libqelcom.so</File>");
        EXPECT_EQ(RunWorker(), 0) << fails;
        EXPECT_EQ(tree.Read("system/libqelcom.so"), tree.Read(QEL_TEST_COMSERVER)) << fails;
        EXPECT_EQ(tree.Read("registered"), fails ? "registered\nregistered\n" : "registered\n");
        const std::string failure = "CopyNewFiles: Registration of COM server failed. (filename: " + system +
                                    "/libqelcom.so, exitCode: 5)";
        EXPECT_EQ(Log().find(failure) != std::string::npos, fails);
        EXPECT_EQ(Transcript().back(), "1 ");
    }
    unsetenv("QEL_TEST_COMSERVER_FAIL");
    unsetenv("QEL_TEST_COMSERVER_MARKER");
    unsetenv("QEL_SYSTEMFOLDER");
}

// The whole way of an update a client application stages and hands over:
// the program installed (its path registered, its service for the users),
// the client, as an unprivileged user, calls the upgrade library, whose
// loader starts the service through the service control manager; the
// worker, root, installs the package and reports to the loader's dialog.
class HandedOverUpdate : public StagedUpdate {
protected:
    void SetUp() override
    {
        StagedUpdate::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        helper = StartServiceManager(tree.Path());
        ASSERT_GT(helper, 0) << "the helper did not start";
        // The loader writes its log as its own user.
        ASSERT_EQ(::chmod((tree.Path() + "/Qel Maintenance2").c_str(), 0777), 0);
        unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        StopServiceManager(helper);
        StagedUpdate::TearDown();
    }
    // The log of a mode once it holds `line` after the first `after`;
    // waits at most 30 s.
    std::string LogWith(const std::string& mode, const std::string& line, const std::string& after = "") const
    {
        std::string log;
        const auto holds = [&] {
            const size_t start = log.find(after);
            return start != std::string::npos && log.find(line, start) != std::string::npos;
        };
        for (int i = 0; i < 1500 && !holds(); ++i) {
            ::usleep(20000);
            log = tree.Read("Qel Maintenance2/QelMaintenance2-" + mode + ".log");
        }
        return log;
    }
    // The messages the loader received, as (id, text) lines.
    static std::vector<std::string> Received(const std::string& log)
    {
        static const std::regex received("ListenOnGuiPipe: Message received\\. \\(Id: (-?[0-9]+), Msg: (.*)\\)");
        std::vector<std::string> lines;
        for (std::sregex_iterator it(log.begin(), log.end(), received), end; it != end; ++it)
            lines.push_back((*it)[1].str() + " " + (*it)[2].str());
        return lines;
    }

    // The program installed with its service, the program folder an
    // installed product's, the data folder the user's.
    void InstallProgram()
    {
        ASSERT_EQ(Shell("'" + std::string(kWorkerProgram) + "' -mode worker -op install >/dev/null 2>&1; echo $?"),
                  "0\n");
        SetInstallLocation(tree.Path() + "/pp");
        Shell("chown -R 65534:65534 '" + tree.Path() + "/dp'");
    }
    // Starts the loader as uid 65534 (with `extra` options); its pid.
    pid_t StartUsersLoader(const char* operation, const std::string& dp, const std::vector<std::string>& extra = {})
    {
        return StartLoaderAs(65534, operation, dp, extra);
    }
    // The same as root or as another user.
    pid_t StartLoaderAs(uid_t uid, const char* operation, const std::string& dp,
                        const std::vector<std::string>& extra = {})
    {
        const std::string pp = tree.Path() + "/pp", reuid = "--reuid=" + std::to_string(uid),
                          regid = "--regid=" + std::to_string(uid);
        std::vector<const char*> argv = {"/usr/bin/setpriv", reuid.c_str(), regid.c_str(), "--clear-groups",
                                         kWorkerProgram, "-mode", "loader", "-op", operation, "-lang", "2"};
        // The installer's update names no folders.
        if (std::string(operation) != "msiupdate")
            argv.insert(argv.end(), {"-pp", pp.c_str(), "-dp", dp.c_str()});
        for (const std::string& word : extra)
            argv.push_back(word.c_str());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
        return pid;
    }
    // The loader's exit status; while it runs, the highest resident size of
    // the workers /proc shows.
    // The loader's exit code; with `peakKb`, the peak memory of the
    // workers of this test's folders (other tests' workers run beside).
    int WaitForLoader(pid_t loader, long* peakKb = nullptr)
    {
        int status = 0;
        for (int i = 0; i < 30000 && ::waitpid(loader, &status, WNOHANG) == 0; ++i) {
            if (peakKb != nullptr)
                *peakKb = std::max(*peakKb, PeakKbOfWorkers(tree.Path()));
            ::usleep(2000);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The loader's exit code, once the workers it had started have ended
    // too (waiting at most 30 s for them).
    int RunLoaderAs(uid_t uid, const char* operation, const std::string& dp,
                    const std::vector<std::string>& extra = {}, long* peakKb = nullptr)
    {
        const int code = WaitForLoader(StartLoaderAs(uid, operation, dp, extra), peakKb);
        for (int i = 0; i < 1500 && !WorkersOf(tree.Path()).empty(); ++i)
            ::usleep(20000);
        return code;
    }
    // The program folder as the fixture made it, the logs gone.
    void ResetProduct()
    {
        Shell("cd '" + tree.Path() + "' && rm -rf pp expected && cp -a snapshot pp && rm -f 'Qel Maintenance2/'*.log");
    }
    // A package in the data folder, the user's (`uid`), with top.txt as
    // `top` and the delete list `deleteList`; without bin/new.txt (the
    // manifest names it still) when `withNewFile` is false.
    void StageFor(uid_t uid, const std::string& deleteList, const std::string& top = "top 2\n",
                  bool withNewFile = true, const std::string& extra = std::string())
    {
        Shell("rm -rf '" + tree.Path() + "/dp'");
        tree.Write("dp/update/top.txt", top);
        tree.Write("dp/update/bin/new.txt", "new\n");
        Stage(deleteList, extra);
        if (!withNewFile)
            Shell("rm '" + tree.Path() + "/dp/update/bin/new.txt'");
        Shell("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + tree.Path() + "/dp'");
    }
    // A package in the data folder, the user's (`uid`), whose post-upgrade
    // program stops the update while it changes the program folder.
    void StageInterruptedUpdate(uid_t uid)
    {
        tree.Write("stop.sh", "#!/bin/sh\nkill -9 $PPID\nsleep 5\n");
        StageFor(uid, "\n\n", "top 2\n", true,
                 "<PostUpgradeActions><RunFile>bin\\stop.sh</RunFile></PostUpgradeActions>");
        Shell("cp '" + tree.Path() + "/stop.sh' '" + tree.Path() + "/dp/update/bin/stop.sh'; chmod 0755 '" +
              tree.Path() + "/dp/update/bin/stop.sh'");
        Stage("\n\n", "<PostUpgradeActions><RunFile>bin\\stop.sh</RunFile></PostUpgradeActions>", std::string(),
              "<File hash=\"" + HashOf("dp/update/bin/stop.sh") + "\">bin\\stop.sh</File>");
        Shell("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + tree.Path() + "/dp'");
    }
    // Names, modes, owners and sizes of a folder's items, and their digests.
    std::string Listing(const std::string& relative)
    {
        return Shell("cd '" + tree.Path() + "/" + relative + "' && find . -printf '%p %m %u %s\\n' | sort && "
                     "find . -type f -exec sha256sum {} + | sort");
    }
    // "other", a folder of uid 1000's holding a data folder of its own with
    // an update folder (where a link of another user's may lead); its
    // listing.
    std::string MakeOtherUsersFolder()
    {
        tree.Write("other/share/dp/update/qel_upgrade.xml.oxb", "theirs\n");
        tree.Write("other/share/dp/update/bin/new.txt", "theirs\n");
        Shell("chown -R 1000:1000 '" + tree.Path() + "/other' && chmod -R a+rX '" + tree.Path() + "/other'");
        return Listing("other");
    }
    // Workers of this test's folders that are still running (a worker that
    // blocked, before the program was sound) are ended.
    static void EndWorkersOf(const std::string& folder)
    {
        for (const pid_t pid : WorkersOf(folder))
            ::kill(pid, SIGKILL);
    }
    static std::vector<pid_t> WorkersOf(const std::string& folder)
    {
        std::vector<pid_t> pids;
        DIR* proc = ::opendir("/proc");
        while (const dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
            const std::string pid = entry->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string words = ProcFile("/proc/" + pid + "/cmdline");
            if (words.find(std::string("-mode\0worker", 12)) != std::string::npos &&
                words.find(folder + "/") != std::string::npos)
                pids.push_back(static_cast<pid_t>(std::stol(pid)));
        }
        if (proc != nullptr)
            ::closedir(proc);
        return pids;
    }
    // The process that holds the flock of the file `lock`, as /proc/locks
    // lists it ("n: FLOCK ADVISORY WRITE pid major:minor:inode ..."); 0
    // when none does.
    static pid_t TurnHolder(const struct stat& lock)
    {
        char device[64];
        std::snprintf(device, sizeof device, "%02x:%02x:%lu", major(lock.st_dev), minor(lock.st_dev),
                      static_cast<unsigned long>(lock.st_ino));
        std::istringstream in(ProcFile("/proc/locks"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string number, kind, advisory, mode, pid, file;
            words >> number >> kind >> advisory >> mode >> pid >> file;
            if (kind == "FLOCK" && file == device && pid.find_first_not_of("0123456789") == std::string::npos)
                return static_cast<pid_t>(std::stol(pid));
        }
        return 0;
    }
    // The processes whose parent is `parent`.
    static std::vector<pid_t> ChildrenOf(pid_t parent)
    {
        std::vector<pid_t> children;
        DIR* proc = ::opendir("/proc");
        while (const dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
            const std::string pid = entry->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::istringstream in(ProcFile("/proc/" + pid + "/status"));
            for (std::string line; std::getline(in, line);)
                if (line.compare(0, 5, "PPid:") == 0 && std::stol(line.substr(5)) == parent)
                    children.push_back(static_cast<pid_t>(std::stol(pid)));
        }
        if (proc != nullptr)
            ::closedir(proc);
        return children;
    }
    static uid_t UidOf(pid_t pid)
    {
        std::istringstream in(ProcFile("/proc/" + std::to_string(pid) + "/status"));
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, 4, "Uid:") == 0)
                return static_cast<uid_t>(std::stoul(line.substr(4)));
        return static_cast<uid_t>(-1);
    }
    static long PeakKbOfWorkers(const std::string& folder)
    {
        long peak = 0;
        for (const pid_t pid : WorkersOf(folder))
            peak = std::max(peak, PeakKbOf(pid));
        return peak;
    }

    pid_t helper = 0;
};

TEST_F(HandedOverUpdate, AClientsUpdateThroughLoaderServiceAndWorker)
{
    InstallProgram();
    Stage("old.txt\n\noldfolder\n", std::string(), std::string(), StageWithStagersModes());
    Shell("chown -R 65534:65534 '" + tree.Path() + "/dp'");
    EXPECT_EQ(Shell("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" QEL_TEST_UPDATE_HOST "' update '" +
                    tree.Path() + "/pp' '" + tree.Path() + "/dp'"),
              "load=0 init=0 update=7999\n");
    const std::string loader = LogWith("loader", "wWinMain exit");
    ASSERT_NE(loader.find("wWinMain exit (returnCode: 0)"), std::string::npos) << loader;
    EXPECT_EQ(Received(loader), kInstalledTranscript) << loader;
    EXPECT_NE(loader.find("Dialog ended. (result: 5)"), std::string::npos);
    // The worker acted for the client's user, and has ended.
    const std::string worker = LogWith("worker", "wWinMain exit (returnCode: 0)", "-usid S-1-22-1-65534");
    EXPECT_NE(worker.find("wWinMain exit (returnCode: 0)", worker.find("-usid S-1-22-1-65534")), std::string::npos)
        << worker;

    ExpectProductsModes();
    // The user's delete list names files the manifest does not.
    ExpectInstalled(false);
}

// A user's rollback with a data folder of the user's own holding an empty
// backup: the product stays as it was, and the loader reports the failure.
TEST_F(HandedOverUpdate, AUsersRollbackWithoutABackupChangesNothing)
{
    InstallProgram();
    tree.Write("evil/backup/.keep", "");
    Shell("rm '" + tree.Path() + "/evil/backup/.keep'; chown -R 65534:65534 '" + tree.Path() + "/evil'");
    const std::string before = Product();
    EXPECT_EQ(WaitForLoader(StartUsersLoader("rollback", tree.Path() + "/evil")), 255);
    EXPECT_EQ(Product(), before);
    const std::string worker = LogWith("worker", "wWinMain exit");
    EXPECT_NE(worker.find("RunRollback: No complete backup of the program folder. Nothing is changed."),
              std::string::npos)
        << worker;
    EXPECT_NE(LogWith("loader", "wWinMain exit").find("wWinMain exit (returnCode: -1)"), std::string::npos);
}

TEST_F(HandedOverUpdate, AUsersHugeManifestIsRefusedBeforeAnyCopy)
{
    InstallProgram();
    Stage("\n\n");
    Shell("truncate -s 1G '" + tree.Path() + "/dp/update/qel_upgrade.xml.oxb' '" + tree.Path() +
          "/dp/update/big.bin'; chown -R 65534:65534 '" + tree.Path() + "/dp'");
    long peakKb = 0;
    EXPECT_EQ(WaitForLoader(StartUsersLoader("update", tree.Path() + "/dp"), &peakKb), 255);
    EXPECT_GT(peakKb, 0) << "no worker seen";
    EXPECT_LT(peakKb, kWorkerPeakBoundKb);
    const std::string worker = LogWith("worker", "wWinMain exit");
    EXPECT_NE(worker.find("DoHostUpdate: Config file not loaded."), std::string::npos);
    EXPECT_EQ(worker.find("big.bin"), std::string::npos);
    EXPECT_FALSE(Exists("qel-maintenance/staged"));
    EXPECT_EQ(Differences("pp", "snapshot"), "");
}

// Two users' updates at once: while the first waits for its host program,
// which holds no turn, the second installs; then the first installs too.
TEST_F(HandedOverUpdate, TwoUsersUpdatesAtOnce)
{
    InstallProgram();
    Stage("\n\n");
    Shell("cp -a '" + tree.Path() + "/dp' '" + tree.Path() + "/dp2' && chown -R 65534:65534 '" + tree.Path() +
          "/dp' && chown -R 65533:65533 '" + tree.Path() + "/dp2'");
    const pid_t host = ::fork();
    if (host == 0) {
        ::usleep(6000000);
        ::_exit(0);
    }
    const pid_t first = StartUsersLoader("update", tree.Path() + "/dp", {"-hpid", std::to_string(host)});
    LogWith("worker", "Waiting for host process to close");
    // The service's first run has ended and its helper has seen it.
    ::usleep(600000);
    EXPECT_EQ(WaitForLoader(StartLoaderAs(65533, "update", tree.Path() + "/dp2")), 0);
    EXPECT_EQ(::waitpid(host, nullptr, WNOHANG), 0) << "the host has ended";
    EXPECT_FALSE(Exists("dp2/update"));
    ::waitpid(host, nullptr, 0);
    EXPECT_EQ(WaitForLoader(first), 0);
    ExpectInstalled(false);
}

// 40 requests of a user within 10 s, each naming the user's own sleeper as
// its host program: at most two root workers of that user are alive at any
// time (the service refuses a request while a run of the user waits, with
// ERROR_BUSY), and root's own update started meanwhile installs within 60 s.
TEST_F(HandedOverUpdate, ManyRequestsOfAUserHoldNeitherRootsWorkersNorItsUpdate)
{
    InstallProgram();
    Stage("\n\n");
    Shell("cd '" + tree.Path() + "' && cp -a dp dpu && chown -R 65534:65534 dpu && chown -R 0:0 dp");
    const auto asUser = [] { return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0; };
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        if (asUser())
            ::usleep(60000000);
        ::_exit(0);
    }
    // The user's end of the pipe its requests name, taking every worker.
    const std::string socket = tree.Path() + "/qel-pipes/QelMaintenance_user";
    const char* sinkArgv[] = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              "/usr/bin/python3", kLoaderPeer, "sink", socket.c_str(), "40", nullptr};
    pid_t sink = 0;
    ASSERT_EQ(::posix_spawn(&sink, sinkArgv[0], nullptr, nullptr, const_cast<char**>(sinkArgv), environ), 0);
    struct stat info {};
    for (int i = 0; i < 250 && ::stat(socket.c_str(), &info) != 0; ++i)
        ::usleep(20000);
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);

    Service service;
    service.Open(L"Qel Maintenance Service2", false);
    const std::wstring pp = qelwin::Utf8ToWideLossy(tree.Path() + "/pp"),
                       dpu = qelwin::Utf8ToWideLossy(tree.Path() + "/dpu"), lpid = std::to_wstring(sink),
                       hpid = std::to_wstring(sleeper);
    const wchar_t* words[] = {L"-op",   L"update",     L"-lang",   L"2",         L"-pp",  pp.c_str(),
                              L"-dp",   dpu.c_str(),   L"-guiPipe", L"QelMaintenance_user", L"-lpid",
                              lpid.c_str(), L"-hpid", hpid.c_str()};
    const auto start = std::chrono::steady_clock::now();
    const pid_t requests = ::fork();
    if (requests == 0) {
        if (!asUser())
            ::_exit(255);
        // One request each 240 ms; one the manager refuses while the
        // service still serves the one before is asked again.
        int accepted = 0;
        for (int i = 0; i < 40; ++i) {
            const auto next = start + std::chrono::milliseconds(240 * (i + 1));
            while (!qelwin::StartServiceW(service.GetHandle(), 14, words) &&
                   qelwin::GetLastError() == qelwin::ERROR_SERVICE_ALREADY_RUNNING &&
                   std::chrono::steady_clock::now() < next)
                ::usleep(10000);
            ++accepted;
            std::this_thread::sleep_until(next);
        }
        ::_exit(accepted);
    }
    // Root's own update, started meanwhile.
    ::usleep(2000000);
    const pid_t root = StartWorker("update", {});
    const auto rootStart = std::chrono::steady_clock::now();
    const pid_t rootPeer = m_peer;
    size_t most = 0;
    int rootStatus = -1, requestsStatus = -1;
    bool rootEnded = false, requestsEnded = false;
    auto requestsEndedAt = start;
    while ((!rootEnded || !requestsEnded) && std::chrono::steady_clock::now() < rootStart + std::chrono::seconds(60)) {
        size_t users = 0;
        for (const pid_t pid : WorkersOf(tree.Path()))
            users += ProcFile("/proc/" + std::to_string(pid) + "/cmdline")
                         .find(std::string("-usid\0S-1-22-1-65534\0", 21)) != std::string::npos;
        most = std::max(most, users);
        rootEnded = rootEnded || ::waitpid(root, &rootStatus, WNOHANG) == root;
        if (!requestsEnded && ::waitpid(requests, &requestsStatus, WNOHANG) == requests) {
            requestsEnded = true;
            requestsEndedAt = std::chrono::steady_clock::now();
        }
        ::usleep(5000);
    }
    EXPECT_TRUE(rootEnded) << "root's update did not end within 60 s";
    EXPECT_TRUE(WIFEXITED(rootStatus) && WEXITSTATUS(rootStatus) == 0) << LogWith("worker", "wWinMain exit");
    if (!rootEnded)
        ::kill(root, SIGKILL);
    ::kill(rootPeer, SIGKILL);
    ::waitpid(rootPeer, nullptr, 0);
    EXPECT_EQ(tree.Read("pp/top.txt"), "top 2\n");
    EXPECT_TRUE(requestsEnded);
    EXPECT_EQ(WEXITSTATUS(requestsStatus), 40);
    EXPECT_LE(requestsEndedAt - start, std::chrono::seconds(11));
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 2u);

    // Every request the service took after the first was refused while
    // the first waited (on a loaded machine the manager turns some of the
    // 40 away itself, while the service still serves the one before).
    const std::string log = LogWith("service", "wWinMain exit", "this request is refused");
    const auto count = [&log](const std::string& line) {
        size_t found = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++found;
        return found;
    };
    const size_t started = count("MaintenanceService Start");
    EXPECT_GE(started, 2u);
    EXPECT_EQ(count("A run of the caller is waiting already; this request is refused. (uid: 65534)"), started - 1);
    std::vector<qelwin::SERVICE_STATUS> statuses;
    EXPECT_TRUE(qelwin::QueryServiceStatusRecord(service.GetHandle(), statuses));
    EXPECT_EQ(statuses.empty() ? 0 : statuses.back().dwCurrentState, qelwin::SERVICE_STOPPED);
    EXPECT_EQ(statuses.empty() ? 0 : statuses.back().dwWin32ExitCode, 170u);

    // Once its host has gone, the user's run installs too.
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    for (int i = 0; i < 1500 && !WorkersOf(tree.Path()).empty(); ++i)
        ::usleep(20000);
    EXPECT_TRUE(WorkersOf(tree.Path()).empty());
    EXPECT_FALSE(Exists("dpu/update"));
    EndWorkersOf(tree.Path());
    if (!requestsEnded)
        ::kill(requests, SIGKILL);
    ::waitpid(requests, nullptr, 0);
    ::kill(sink, SIGKILL);
    ::waitpid(sink, nullptr, 0);
}

// uid 65534 stops each of its task processes while its run holds the turn
// and lets each go only after 55 s, just within a task's own limit: its run
// keeps the turn no longer than the bound of a user's run (lowered here by
// the machine's setting), fails, and root's own update, started 1 s after
// the user's run took the turn, installs within that bound and 60 s.
TEST_F(HandedOverUpdate, AUserWhoStallsItsTasksHoldsRootsUpdateBackOnlyWithinItsBound)
{
    constexpr int kBoundSeconds = 10;
    InstallProgram();
    SetMachineSetting("UserRunSeconds", std::to_string(kBoundSeconds));
    Stage("\n\n");
    Shell("cd '" + tree.Path() + "' && cp -a dp dpu && chown -R 65534:65534 dpu && chown -R 0:0 dp");
    struct stat lock {};
    const pid_t loader = StartUsersLoader("update", tree.Path() + "/dpu");
    // The user's worker, once it holds the turn (its lock in /proc/locks).
    pid_t worker = 0;
    for (int i = 0; i < 1500 && worker == 0; ++i) {
        if (::stat((tree.Path() + "/qel-maintenance/lock").c_str(), &lock) == 0)
            worker = TurnHolder(lock);
        if (worker != 0 && ProcFile("/proc/" + std::to_string(worker) + "/cmdline")
                                   .find(std::string("-usid\0S-1-22-1-65534\0", 21)) == std::string::npos)
            worker = 0;
        ::usleep(20000);
    }
    ASSERT_NE(worker, 0) << "the user's run took no turn";
    // The user's power over its own processes: each task process of its
    // run is stopped as it starts, and let go 55 s later.
    std::atomic<bool> stalling{true};
    std::map<pid_t, std::chrono::steady_clock::time_point> stopped;
    std::thread staller([&] {
        while (stalling) {
            for (const pid_t pid : ChildrenOf(worker))
                if (stopped.count(pid) == 0 && UidOf(pid) == 65534) {
                    ::kill(pid, SIGSTOP);
                    stopped[pid] = std::chrono::steady_clock::now();
                }
            for (const auto& task : stopped)
                if (std::chrono::steady_clock::now() - task.second > std::chrono::seconds(55))
                    ::kill(task.first, SIGCONT);
            ::usleep(2000);
        }
        for (const auto& task : stopped)
            ::kill(task.first, SIGCONT);
    });
    ::usleep(1000000);
    const pid_t root = StartWorker("update", {});
    const auto rootStart = std::chrono::steady_clock::now();
    int rootStatus = -1;
    bool rootEnded = false;
    while (!rootEnded && std::chrono::steady_clock::now() < rootStart + std::chrono::seconds(kBoundSeconds + 60)) {
        rootEnded = ::waitpid(root, &rootStatus, WNOHANG) == root;
        ::usleep(20000);
    }
    stalling = false;
    staller.join();
    EXPECT_TRUE(rootEnded) << "root's update did not end within the bound and 60 s";
    EXPECT_TRUE(WIFEXITED(rootStatus) && WEXITSTATUS(rootStatus) == 0) << LogWith("worker", "wWinMain exit");
    if (!rootEnded) {
        ::kill(root, SIGKILL);
        ::waitpid(root, nullptr, 0);
    }
    ::kill(m_peer, SIGKILL);
    ::waitpid(m_peer, nullptr, 0);
    EXPECT_EQ(tree.Read("pp/top.txt"), "top 2\n");
    EXPECT_FALSE(stopped.empty()) << "no task of the user's was stalled";
    // The user's run failed and has gone, leaving no backup behind.
    EXPECT_EQ(WaitForLoader(loader), 255);
    for (int i = 0; i < 1500 && !WorkersOf(tree.Path()).empty(); ++i)
        ::usleep(20000);
    EXPECT_TRUE(WorkersOf(tree.Path()).empty());
    EndWorkersOf(tree.Path());
    EXPECT_FALSE(RollbackValueExists());
}

// A user's delete list names the user's own choice of installed files and
// folders: root's delete list is obeyed as it is, a user's only where the
// signed manifest names the same; the others are logged and stay, and the
// update installs (here a package whose one file is the installed one).
TEST_F(HandedOverUpdate, AUsersDeleteListDeletesOnlyWhatTheManifestNames)
{
    InstallProgram();
    tree.Write("snapshot/conf/policy.ini", "policy\n");
    // top.txt is a file of the package, which the copy replaces.
    const std::string deleteList = "keep.txt\nconf/policy.ini\ntop.txt\n\nconf\n";
    for (const uid_t uid : {0u, 65534u}) {
        ResetProduct();
        StageFor(uid, deleteList, "top 1\n", false);
        const std::string before = Product();
        EXPECT_EQ(RunLoaderAs(uid, "update", tree.Path() + "/dp"), 0) << uid;
        const std::string worker = LogWith("worker", "wWinMain exit");
        EXPECT_NE(worker.find("Upgrade successfully finished"), std::string::npos) << worker;
        EXPECT_NE(worker.find("DoHostUpdate: Deleting file (path: " + tree.Path() + "/pp/top.txt)"), std::string::npos)
            << worker;
        if (uid == 0) {
            EXPECT_FALSE(Exists("pp/keep.txt"));
            EXPECT_FALSE(Exists("pp/conf"));
            continue;
        }
        EXPECT_EQ(Product(), before);
        for (const char* entry : {"keep.txt", "conf/policy.ini", "conf"})
            EXPECT_NE(worker.find(std::string("WARN  QelMaintenance.Maintenance - DoHostUpdate: Delete list entry is "
                                              "not named by the manifest; it stays. (path: ") +
                                  entry + ")"),
                      std::string::npos)
                << entry << worker;
    }
}

// An installer package named on a file system of the kernel's views whose
// read blocks (the trace pipe of an instance of tracefs, mounted in the
// service's own mount namespace) is refused at once, and holds no later
// update back.
TEST_F(HandedOverUpdate, AFileWhoseReadBlocksIsRefusedAtOnce)
{
    InstallProgram();
    StopServiceManager(helper);
    helper = 0;
    const std::string traces = tree.Path() + "/traces", instance = "qel-test-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(traces.c_str(), 0755), 0);
    // The service manager, and so every worker, sees tracefs there, with
    // an instance of this test's own (tracefs' instances outlive a mount).
    const char* argv[] = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                          "mount -t tracefs nodev \"$1\" || exit 77; mkdir \"$1/instances/$3\" || exit 77; exec \"$2\"",
                          "sh", traces.c_str(), kHelper, instance.c_str(), nullptr};
    const struct InstanceRemoval {
        std::string traces, instance;
        ~InstanceRemoval()
        {
            Shell("unshare -m --propagation private sh -c 'mount -t tracefs nodev \"$1\" && rmdir \"$1/instances/$2\"' "
                  "sh '" + traces + "' '" + instance + "' 2>/dev/null");
        }
    } removal{traces, instance};
    ASSERT_EQ(::posix_spawn(&helper, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    struct stat info {};
    for (int i = 0; i < 250 && ::stat((tree.Path() + "/qel-services/scm.sock").c_str(), &info) != 0; ++i) {
        int status = 0;
        if (::waitpid(helper, &status, WNOHANG) == helper) {
            helper = 0;
            GTEST_SKIP() << "tracefs cannot be mounted here (exit " << WEXITSTATUS(status) << ")";
        }
        ::usleep(20000);
    }
    ASSERT_EQ(::stat((tree.Path() + "/qel-services/scm.sock").c_str(), &info), 0) << "the helper did not start";
    const std::string pipe = traces + "/instances/" + instance + "/trace_pipe";
    for (const uid_t uid : {0u, 65534u}) {
        ResetProduct();
        EXPECT_EQ(RunLoaderAs(uid, "msiupdate", tree.Path() + "/dp",
                              {"-msi", pipe, "-msimethod", "i", "-msipar", ""}),
                  255)
            << uid;
        const std::string worker = LogWith("worker", "wWinMain exit");
        EXPECT_NE(worker.find("DoMsiUpdate: Package file not read. (filename: " + pipe), std::string::npos) << worker;
        // The next update is not held back.
        StageFor(uid, "\n\n");
        EXPECT_EQ(RunLoaderAs(uid, "update", tree.Path() + "/dp"), 0) << uid;
        ExpectInstalled(false);
        // A worker still reading (as none must be) ends with the test.
        EndWorkersOf(tree.Path());
    }
}

// The files a request names are read as the user who asked: a package only
// root may read is root's to name.
TEST_F(HandedOverUpdate, AUsersPackageIsReadAsTheUser)
{
    InstallProgram();
    tree.Write("in/package.msi", "installer package\n");
    ASSERT_EQ(::chmod((tree.Path() + "/in/package.msi").c_str(), 0600), 0);
    for (const uid_t uid : {0u, 65534u}) {
        ResetProduct();
        EXPECT_EQ(RunLoaderAs(uid, "msiupdate", tree.Path() + "/dp",
                              {"-msi", tree.Path() + "/in/package.msi", "-msimethod", "i", "-msipar", ""}),
                  255)
            << uid;
        const std::string worker = LogWith("worker", "wWinMain exit");
        EXPECT_EQ(worker.find("DoMsiUpdate: Package file not read. (filename: " + tree.Path() +
                              "/in/package.msi, errno: 13)") != std::string::npos,
                  uid != 0)
            << worker;
        // Root's is read, and has no signature.
        EXPECT_EQ(worker.find("MsiGetFileSignatureInformationW ERROR result=0x800b0100") != std::string::npos, uid == 0)
            << worker;
    }
}

// An update that fails on its delete list, before it changes anything,
// leaves no backup; after the product changed (as an installer package
// changes it), neither the user's rollback nor root's changes anything.
TEST_F(HandedOverUpdate, AUsersRollbackAfterAFailedUpdateChangesNothing)
{
    InstallProgram();
    for (const uid_t uid : {65534u, 0u}) {
        ResetProduct();
        // A line leading outside the program folder.
        StageFor(uid, "..\\x\n\n");
        EXPECT_EQ(RunLoaderAs(uid, "update", tree.Path() + "/dp"), 255) << uid;
        EXPECT_NE(LogWith("worker", "wWinMain exit").find("DoHostUpdate: Exception occured. (exCode: 141"),
                  std::string::npos);
        EXPECT_FALSE(RollbackValueExists()) << uid;
        EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/qel-maintenance/products' 2>/dev/null; true"), "") << uid;
        tree.Write("pp/top.txt", "top 9\n");
        tree.Write("pp/added.txt", "added\n");
        const std::string changed = Product();
        for (const uid_t rollback : {65534u, 0u}) {
            EXPECT_EQ(RunLoaderAs(rollback, "rollback", tree.Path() + "/dp"), 255) << uid << rollback;
            EXPECT_EQ(Product(), changed) << uid << rollback;
        }
    }
}

// A delete list of 32 MiB and an installer package of 1 GiB (sparse) with
// a real signature of another package, then with a signature of 200 MiB:
// the root worker's peak memory stays small.
TEST_F(HandedOverUpdate, LargeRequestsKeepRootsMemorySmall)
{
    InstallProgram();
    ASSERT_TRUE(TestSupport::GenerateKeyFile(dir.Path(), "rsa2048", "msi-signer.key"));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-new", "-key", "msi-signer.key", "-subj", "/CN=Other",
                                           "-days", "30", "-out", "msi-signer.pem"}));
    tree.Write("other.msi", "another package\n");
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-sign", "-binary", "-outform", "DER", "-in",
                                           tree.Path() + "/other.msi", "-signer", "msi-signer.pem", "-inkey",
                                           "msi-signer.key", "-out", tree.Path() + "/other.msi.p7s"}));
    for (const uid_t uid : {0u, 65534u}) {
        ResetProduct();
        StageFor(uid, "\n\n");
        Shell("yes keep.txt | head -c 32M > '" + tree.Path() + "/dp/update/._QEL_UPGRADE_delete'; chown " +
              std::to_string(uid) + " '" + tree.Path() + "/dp/update/._QEL_UPGRADE_delete'");
        long peakKb = 0;
        EXPECT_EQ(RunLoaderAs(uid, "update", tree.Path() + "/dp", {}, &peakKb), 255) << uid;
        EXPECT_GT(peakKb, 0) << "no worker seen";
        EXPECT_LT(peakKb, kWorkerPeakBoundKb) << uid;
        EXPECT_NE(LogWith("worker", "wWinMain exit").find("DoHostUpdate: Loading delete filelist file failed."),
                  std::string::npos);
        EXPECT_EQ(Differences("pp", "snapshot"), "");
        // One as large as taken, of the shortest lines: root's list names
        // a missing file (the update fails and is rolled back), a user's
        // names nothing the manifest names (the update installs).
        ResetProduct();
        StageFor(uid, "\n\n");
        Shell("yes ab | head -c 1M > '" + tree.Path() + "/dp/update/._QEL_UPGRADE_delete'; chown " +
              std::to_string(uid) + " '" + tree.Path() + "/dp/update/._QEL_UPGRADE_delete'");
        peakKb = 0;
        EXPECT_EQ(RunLoaderAs(uid, "update", tree.Path() + "/dp", {}, &peakKb), uid == 0 ? 255 : 0) << uid;
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps the freed blocks of each line's conversion in
        // its quarantine (up to 256 MiB).
        EXPECT_LT(peakKb, kWorkerPeakBoundKb) << uid;
#endif
        EXPECT_EQ(tree.Read("pp/top.txt"), uid == 0 ? "top 1\n" : "top 2\n");

        for (const char* signatureSize : {"", "200M"}) {
            Shell("rm -rf '" + tree.Path() + "/in' 'Qel Maintenance2/QelMaintenance2-worker.log'; mkdir '" +
                  tree.Path() + "/in' && cd '" + tree.Path() + "/in' && truncate -s 1G package.msi && cp ../other.msi.p7s package.msi.p7s" +
                  (*signatureSize != 0 ? std::string(" && truncate -s ") + signatureSize + " package.msi.p7s" : "") +
                  " && chown -R " + std::to_string(uid) + " .");
            peakKb = 0;
            EXPECT_EQ(RunLoaderAs(uid, "msiupdate", tree.Path() + "/dp",
                                  {"-msi", tree.Path() + "/in/package.msi", "-msimethod", "i", "-msipar", ""}, &peakKb),
                      255)
                << uid << signatureSize;
            EXPECT_GT(peakKb, 0) << "no worker seen";
            EXPECT_LT(peakKb, kWorkerPeakBoundKb) << uid << signatureSize;
            const std::string worker = LogWith("worker", "wWinMain exit");
            EXPECT_NE(worker.find(*signatureSize != 0 ? "DoMsiUpdate: Package file not read."
                                                      : "MsiGetFileSignatureInformationW ERROR result=0x80096010"),
                      std::string::npos)
                << worker;
            EXPECT_FALSE(Exists("qel-maintenance/staged/package.msi"));
        }
    }
}

// A rollback whose data folder has become a link (to a folder of root's
// holding an "update" folder) changes nothing where the link leads: a
// user's restores the product, root's is refused until the data folder is
// root's all the way again.
TEST_F(HandedOverUpdate, ARollbackThroughALinkedDataFolderChangesNothingThere)
{
    InstallProgram();
    tree.Write("rootsown/update/x", "x\n");
    const std::string before = Shell("cd '" + tree.Path() + "/rootsown' && find . -printf '%p %m %u %s\\n' | sort");
    for (const uid_t uid : {0u, 65534u}) {
        ResetProduct();
        StageInterruptedUpdate(uid);
        EXPECT_NE(RunLoaderAs(uid, "update", tree.Path() + "/dp"), 0) << uid;
        ASSERT_TRUE(RollbackValueExists()) << uid;
        Shell("cd '" + tree.Path() + "' && rm -rf dp && ln -s rootsown dp");
        if (uid == 0) {
            // Root's own rollback acts in no data folder but one of root's
            // all the way: it is refused, and goes through once it is one.
            const std::string interrupted = Product();
            EXPECT_EQ(RunLoaderAs(uid, "rollback", tree.Path() + "/dp"), 255);
            EXPECT_EQ(Product(), interrupted);
            EXPECT_TRUE(RollbackValueExists());
            EXPECT_EQ(Shell("cd '" + tree.Path() + "/rootsown' && find . -printf '%p %m %u %s\\n' | sort"), before);
            Shell("cd '" + tree.Path() + "' && rm dp && mkdir dp");
        }
        EXPECT_EQ(RunLoaderAs(uid, "rollback", tree.Path() + "/dp"), 0) << uid;
        EXPECT_EQ(Differences("pp", "snapshot"), "") << uid;
        EXPECT_EQ(Shell("cd '" + tree.Path() + "/rootsown' && find . -printf '%p %m %u %s\\n' | sort"), before) << uid;
        EXPECT_EQ(tree.Read("rootsown/update/x"), "x\n");
        Shell("rm -r '" + tree.Path() + "/dp'");
    }
}

// Root's rollback of a user's interrupted update, after the user swapped a
// folder above the data folder for a link to a folder of another user's
// holding a data folder of its own: root acts there only as the user, so
// the other user's folder stays as it was and nothing of it lands in
// root's trash; the product is restored and the backup gone.
TEST_F(HandedOverUpdate, RootsRollbackOfAUsersUpdateActsAsThatUser)
{
    InstallProgram();
    const std::string others = MakeOtherUsersFolder();
    const std::string dp = tree.Path() + "/user/share/dp";
    // Unswapped, the user's own update folder goes, removed by the user.
    for (const bool swapped : {true, false}) {
        ResetProduct();
        Shell("rm -rf '" + tree.Path() + "/user'");
        StageInterruptedUpdate(65534);
        Shell("cd '" + tree.Path() + "' && mkdir -p user/share && mv dp user/share/dp && chown -R 65534:65534 user");
        const std::string before = Product();
        EXPECT_NE(RunLoaderAs(65534, "update", dp), 0) << swapped;
        ASSERT_TRUE(RollbackValueExists()) << swapped;
        EXPECT_NE(Product(), before) << swapped;
        if (swapped) {
            EXPECT_EQ(Shell("cd '" + tree.Path() + "/user' && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
                            "'mv share share.old && ln -s ../other/share share' && echo swapped"),
                      "swapped\n");
        }
        EXPECT_EQ(RunLoaderAs(0, "rollback", dp), 0) << swapped;
        EXPECT_EQ(Differences("pp", "snapshot"), "") << swapped;
        EXPECT_FALSE(RollbackValueExists()) << swapped;
        EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/qel-maintenance/products'"), "") << swapped;
        EXPECT_EQ(Listing("other"), others) << swapped;
        EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/home-data/Trash/files' 2>/dev/null; true"), "") << swapped;
        EXPECT_EQ(Exists("user/share.old/dp/update/top.txt"), swapped);
        if (!swapped) {
            EXPECT_FALSE(Exists("user/share/dp/update"));
        }
        EXPECT_TRUE(Exists(swapped ? "user/share.old/dp" : "user/share/dp")) << swapped;
    }
}

// The user's update folder a mount of the user's own FUSE daemon, made as
// fusermount3 makes it for a user, that holds every request of root's (a
// FLUSH too). The test runs in a mount namespace of its own, where
// /dev/fuse is open to users as Debian has it.
class UsersFuseUpdate : public HandedOverUpdate {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a user's FUSE mount and the worker take root";
        struct stat device {};
        if (::stat("/dev/fuse", &device) != 0 || ::access("/usr/bin/fusermount3", X_OK) != 0)
            GTEST_SKIP() << "no FUSE here (/dev/fuse or fusermount3 missing)";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace of the test's own: " << std::strerror(errno);
        HandedOverUpdate::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if ((device.st_mode & 0666) != 0666) {
            const std::string node = tree.Path() + "/fuse-device";
            if (::mknod(node.c_str(), S_IFCHR | 0666, device.st_rdev) != 0 || ::chmod(node.c_str(), 0666) != 0 ||
                ::mount(node.c_str(), "/dev/fuse", nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "/dev/fuse is not open to users and cannot be made so: " << std::strerror(errno);
        }
    }
    void TearDown() override
    {
        EndDaemon();
        HandedOverUpdate::TearDown();
    }
    // The daemon showing `source` at `point` (both the user's): true once
    // mounted.
    bool MountUsersFolder(const std::string& source, const std::string& point)
    {
        const char* argv[] = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              QEL_USERS_FUSE_DAEMON, source.c_str(), point.c_str(), nullptr};
        EXPECT_EQ(::posix_spawn(&m_daemon, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        m_point = point;
        for (int i = 0; i < 250; ++i) {
            if (ProcFile("/proc/self/mountinfo").find(" " + point + " ") != std::string::npos)
                return true;
            ::usleep(20000);
        }
        return false;
    }
    // Ends the daemon, which ends every request it holds, and the mount.
    void EndDaemon()
    {
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGKILL);
            ::waitpid(m_daemon, nullptr, 0);
            m_daemon = 0;
        }
        if (!m_point.empty())
            ::umount2(m_point.c_str(), MNT_DETACH);
        m_point.clear();
    }
    // Processes of root's that name this test's folders.
    std::vector<std::string> RootsProcesses()
    {
        std::vector<std::string> found;
        DIR* proc = ::opendir("/proc");
        while (const dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
            const std::string pid = entry->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(::getpid()))
                continue;
            std::string words = ProcFile("/proc/" + pid + "/cmdline");
            std::replace(words.begin(), words.end(), '\0', ' ');
            if (words.find(tree.Path()) != std::string::npos &&
                ProcFile("/proc/" + pid + "/status").find("\nUid:\t0\t") != std::string::npos)
                found.push_back(pid + " " + words);
        }
        if (proc != nullptr)
            ::closedir(proc);
        return found;
    }

    pid_t m_daemon = 0;
    std::string m_point;
};

// The worker's update and rollback for that user end within their time
// and a few seconds, no process of root's is left, and root's own update
// next installs.
TEST_F(UsersFuseUpdate, AUsersFileSystemDaemonHoldsNoProcessOfRoots)
{
    InstallProgram();
    StageInterruptedUpdate(65534);
    const std::string dp = tree.Path() + "/dp";
    EXPECT_NE(RunLoaderAs(65534, "update", dp), 0);
    ASSERT_TRUE(RollbackValueExists());
    // The program that stopped it ends too.
    for (int i = 0; i < 500 && !RootsProcesses().empty(); ++i)
        ::usleep(20000);
    Shell("cd '" + dp + "' && mv update source && mkdir update && chown 65534:65534 update");
    ASSERT_TRUE(MountUsersFolder(dp + "/source", dp + "/update")) << "the user's FUSE mount was not made";
    ASSERT_EQ(Shell("setpriv --reuid=65534 --regid=65534 --clear-groups cat '" + dp + "/update/top.txt'"), "top 2\n");
    for (const char* operation : {"update", "rollback"}) {
        const auto started = std::chrono::steady_clock::now();
        const int code = WaitForLoader(StartUsersLoader(operation, dp));
        for (int i = 0; i < 1500 && !WorkersOf(tree.Path()).empty(); ++i)
            ::usleep(20000);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << operation;
        EXPECT_EQ(RootsProcesses(), std::vector<std::string>{}) << operation;
        // The update is refused: the manifest is not on a storing file
        // system.
        EXPECT_EQ(code == 0, std::string(operation) == "rollback") << operation << " " << code;
    }
    EXPECT_EQ(Differences("pp", "snapshot"), "");
    EndDaemon();
    for (int i = 0; i < 1500 && !WorkersOf(tree.Path()).empty(); ++i)
        ::usleep(20000);
    // Root's own update from a data folder of root's own.
    StageFor(0, "old.txt\n\noldfolder\n");
    EXPECT_EQ(RunLoaderAs(0, "update", dp), 0);
    ExpectInstalled();
}

// A user's update that fails after its first change, from a data folder on
// another file system than root's whose update folder holds a FIFO: the
// product is restored and no backup, mark or rollback value stays,
// whatever became of the update folder; a later rollback by the user
// changes nothing and fails.
TEST_F(HandedOverUpdate, AUsersRolledBackUpdateLeavesNoBackupWhateverItsFolderHolds)
{
    InstallProgram();
    const TempTree other("/dev/shm");
    const std::string& shm = other.Path();
    StageFor(65534, "\n\n");
    // top.txt listed with another SHA-1: found while copying, after the
    // program folder began to change.
    Stage("\n\n", std::string(), "0123456789ABCDEF0123456789ABCDEF01234567");
    Shell("chmod 0755 '" + shm + "' && mv '" + tree.Path() + "/dp' '" + shm + "/dp' && mkfifo '" + shm +
          "/dp/update/fifo' && chown -R 65534:65534 '" + shm + "/dp'");
    EXPECT_EQ(RunLoaderAs(65534, "update", shm + "/dp"), 255);
    const std::string worker = LogWith("worker", "wWinMain exit");
    EXPECT_NE(worker.find("DoHostUpdate: Exception occured. (exCode: 143"), std::string::npos) << worker;
    EXPECT_EQ(Differences("pp", "snapshot"), "");
    EXPECT_FALSE(RollbackValueExists());
    EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/qel-maintenance/products'"), "");
    tree.Write("pp/top.txt", "top 9\n");
    tree.Write("pp/added.txt", "added\n");
    const std::string changed = Product();
    EXPECT_EQ(RunLoaderAs(65534, "rollback", shm + "/dp"), 255);
    EXPECT_EQ(Product(), changed);
}

// One user's update killed half way, then a refused request of another
// user's: from a data folder whose name the rollback value cannot hold, with
// a broken delete list, or one that finds the first user's backup pending.
// Each is refused before any backup of its own, the pending one stays whole,
// and root's rollback restores the first user's product as it was.
TEST_F(HandedOverUpdate, ARefusedRequestLeavesAnotherUsersBackupWhole)
{
    InstallProgram();
    const std::string odd = tree.Path() + "/q\"x";
    const struct {
        const char* name;
        std::string dp;
        const char* deleteList;
        const char* logged;
    } cases[] = {
        {"quote", odd + "/dp", "\n\n", "CreateBackup: The folders cannot be written to the rollback value."},
        {"delete list", tree.Path() + "/dp", "..\\x\n\n", "DoHostUpdate: Exception occured. (exCode: 141"},
        {"pending backup", tree.Path() + "/dp", "\n\n", "DoHostUpdate: A backup of another run is pending; it stays"},
    };
    for (const auto& c : cases) {
        ResetProduct();
        Shell("rm -rf '" + tree.Path() + "/first' '" + odd + "'");
        const std::string before = Product();
        // The first user's (without an account of its own: its process
        // keeps nothing in a home).
        StageInterruptedUpdate(65533);
        EXPECT_NE(RunLoaderAs(65533, "update", tree.Path() + "/dp"), 0) << c.name;
        ASSERT_TRUE(RollbackValueExists()) << c.name;
        const std::string interrupted = Product();
        EXPECT_NE(interrupted, before);
        Shell("cd '" + tree.Path() + "' && mkdir first && mv dp first/dp");
        StageFor(65534, c.deleteList);
        if (c.dp != tree.Path() + "/dp")
            Shell("mkdir '" + odd + "' && mv '" + tree.Path() + "/dp' '" + c.dp + "' && chown 65534:65534 '" + odd +
                  "'");
        // As the service hands the request on.
        EXPECT_EQ(RunWorker("update", {"-dp", c.dp, "-usid", "S-1-22-1-65534"}), 255) << c.name;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name;
        EXPECT_EQ(Product(), interrupted) << c.name;
        EXPECT_TRUE(RollbackValueExists()) << c.name;
        EXPECT_EQ(RunLoaderAs(0, "rollback", tree.Path() + "/first/dp"), 0) << c.name;
        EXPECT_EQ(Product(), before) << c.name;
        EXPECT_FALSE(RollbackValueExists()) << c.name;
        EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/qel-maintenance/products'"), "") << c.name;
    }
}

// What a run left of a backup without its complete mark (cut short while it
// made the backup, before the program folder changed, or while it removed
// one, the mark gone first): no rollback needs it, and a later update
// removes it and installs (kept, it refused every update after it).
TEST_F(HandedOverUpdate, AnIncompleteBackupOfAnotherRunKeepsNoLaterUpdateOut)
{
    InstallProgram();
    StageInterruptedUpdate(65533);
    EXPECT_NE(RunLoaderAs(65533, "update", tree.Path() + "/dp"), 0);
    const std::string product = Shell("ls -A '" + tree.Path() + "/qel-maintenance/products'");
    ASSERT_NE(product, "");
    const std::string kept = tree.Path() + "/qel-maintenance/products/" + product.substr(0, product.find('\n'));
    // A rollback that was cut short as it removed the backup.
    EXPECT_EQ(RunLoaderAs(0, "rollback", tree.Path() + "/dp"), 0);
    Shell("mkdir -p -m 0700 '" + kept + "/backup/bin' && echo partial >'" + kept + "/backup/bin/top.txt' && chmod -R go-rwx '" + kept + "'");
    StageFor(65533, "\n\n");
    EXPECT_EQ(RunLoaderAs(65533, "update", tree.Path() + "/dp"), 0);
    EXPECT_NE(Log().find("DoHostUpdate: An incomplete backup of another run is removed"), std::string::npos);
    EXPECT_EQ(Shell("cat '" + tree.Path() + "/pp/top.txt'"), "top 2\n");
    EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/qel-maintenance/products'"), "");
    EXPECT_FALSE(RollbackValueExists());
}

// Root's update from a data folder a user can write (in a folder of the
// user's, or of the user's own on another file system, holding a FIFO), the
// package one that stops the update half way: it is refused before anything
// changes, and after the user swapped a folder above it for a link to
// another user's, neither root's rollback nor the user's changes anything:
// nothing of the other user's moves, and no backup, mark or rollback value
// is there for the user's.
TEST_F(HandedOverUpdate, RootWorksInNoDataFolderAUserCanWrite)
{
    InstallProgram();
    const std::string others = MakeOtherUsersFolder();
    const TempTree shm("/dev/shm");
    ASSERT_EQ(::chmod(shm.Path().c_str(), 0755), 0);
    for (const bool onShm : {false, true}) {
        ResetProduct();
        Shell("rm -rf '" + tree.Path() + "/user' '" + shm.Path() + "/dp'");
        StageInterruptedUpdate(65534);
        const std::string dp = onShm ? shm.Path() + "/dp" : tree.Path() + "/user/share/dp";
        if (onShm)
            Shell("mv '" + tree.Path() + "/dp' '" + dp + "' && mkfifo '" + dp + "/update/fifo' && chown -R 65534:65534 '" +
                  dp + "'");
        else
            Shell("cd '" + tree.Path() + "' && mkdir -p user/share && mv dp user/share/dp && chown -R 65534:65534 user");
        const std::string before = Product();
        EXPECT_EQ(RunLoaderAs(0, "update", dp), 255) << onShm;
        EXPECT_NE(LogWith("worker", "wWinMain exit")
                      .find("DoHostUpdate: The data folder is not root's own all the way; root's update from it is "
                            "refused."),
                  std::string::npos)
            << onShm;
        EXPECT_EQ(Product(), before) << onShm;
        if (!onShm) {
            EXPECT_EQ(Shell("cd '" + tree.Path() + "/user' && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
                            "'mv share share.old && ln -s ../other/share share' && echo swapped"),
                      "swapped\n");
        }
        for (const uid_t uid : {0u, 65534u}) {
            EXPECT_NE(RunLoaderAs(uid, "rollback", dp), 0) << onShm << uid;
            EXPECT_EQ(Product(), before) << onShm << uid;
            EXPECT_EQ(Listing("other"), others) << onShm << uid;
            EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/home-data/Trash/files' 2>/dev/null; true"), "") << onShm;
            EXPECT_FALSE(RollbackValueExists()) << onShm << uid;
            EXPECT_EQ(Shell("ls -A '" + tree.Path() + "/qel-maintenance/products' 2>/dev/null; true"), "")
                << onShm << uid;
        }
    }
}

// The update by an installer package: a detached CMS signature beside it
// (openssl cms), the signer's certificate issued by a test CA in the
// machine's "Root" store, and a recording script as the installer.
class InstallerUpdate : public StagedUpdate {
protected:
    void SetUp() override
    {
        StagedUpdate::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(TestSupport::GenerateKeyFile(dir.Path(), "rsa2048", "ca.key"));
        ASSERT_TRUE(TestSupport::GenerateKeyFile(dir.Path(), "rsa2048", "msisigner.key"));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-new", "-key", "ca.key", "-subj", "/CN=Qel Test Root",
                                               "-days", "30", "-out", "ca.pem"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-new", "-key", "msisigner.key", "-subj",
                                               "/CN=Qel Installer Signer/C=CZ", "-CA", "ca.pem", "-CAkey", "ca.key",
                                               "-days", "30", "-addext", "basicConstraints=CA:FALSE", "-out",
                                               "msisigner.pem"}));
        // The same subject, self-signed: a root nobody trusts.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-new", "-key", "msisigner.key", "-subj",
                                               "/CN=Qel Installer Signer/C=CZ", "-days", "30", "-out", "rogue.pem"}));
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der"}));
        TrustRoot(TestSupport::ReadFileBytes(dir / "ca.der"));
        SetMachineSetting("InstallerSignerCommonName", "Qel Installer Signer");
        SetMachineSetting("InstallerSignerCountry", "CZ");
        SetMachineSetting("InstallerProgram", tree.Path() + "/msiexec");
        tree.Write("in/package.msi", "installer package\n");
    }
    static void TrustRoot(const TestSupport::Bytes& der)
    {
        TestSupport::TrustRoot(der, qelwin::CERT_SYSTEM_STORE_LOCAL_MACHINE);
    }
    void Sign(const std::string& certificate)
    {
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-sign", "-binary", "-outform", "DER", "-in",
                                               tree.Path() + "/in/package.msi", "-signer", certificate, "-inkey",
                                               "msisigner.key", "-out", tree.Path() + "/in/package.msi.p7s"}));
    }
    // The installer records its words, then ends with `code` or, with
    // `sleepSeconds`, becomes a sleep of its process id.
    void Installer(int code, int sleepSeconds = 0)
    {
        tree.Write("msiexec", "#!/bin/sh\necho $$ > '" + tree.Path() + "/installer.pid'\nfor a in \"$@\"; do echo \"$a\"; "
                              "done > '" + tree.Path() + "/installer-words'\n" +
                                  (sleepSeconds > 0 ? "exec sleep " + std::to_string(sleepSeconds)
                                                    : "exit " + std::to_string(code)) +
                                  "\n");
        ::chmod((tree.Path() + "/msiexec").c_str(), 0755);
    }
    int RunInstallerUpdate(const std::string& parameters, const char* timeout = nullptr,
                           const std::vector<std::string>& caller = {})
    {
        const std::string base64 =
            Shell("printf '%s' '" + parameters + "' | iconv -f UTF-8 -t UTF-16LE | base64 -w0");
        std::vector<std::string> extra = {"-msi", tree.Path() + "/in/package.msi", "-msimethod", "i", "-msipar",
                                          base64};
        if (timeout != nullptr) {
            extra.push_back("-msitimeout");
            extra.push_back(timeout);
        }
        extra.insert(extra.end(), caller.begin(), caller.end());
        return RunWorker("msiupdate", extra);
    }
    std::string StagedCopy() const { return tree.Path() + "/qel-maintenance/staged/package.msi"; }
};

TEST_F(InstallerUpdate, RunsTheInstallerOnTheCheckedCopy)
{
    Sign("msisigner.pem");
    Installer(0);
    EXPECT_EQ(RunInstallerUpdate("REBOOT=ReallySuppress \"TARGET=a b\""), 0);
    EXPECT_EQ(tree.Read("installer-words"),
              "/passive\n/i\n" + StagedCopy() + "\nREBOOT=ReallySuppress\nTARGET=a b\n");
    const std::vector<std::string> expected = {"0 Waiting for close of client application",
                                               "0 Starting MSI installer.", "0 Update successfully finished", "1 "};
    EXPECT_EQ(Transcript(), expected);
    EXPECT_NE(Log().find("DEBUG QelMaintenance.Maintenance - A chain engine has been created."), std::string::npos);
    EXPECT_NE(Log().find("No error found for this certificate or chain."), std::string::npos);
    EXPECT_FALSE(Exists("qel-maintenance/staged/package.msi"));
}

TEST_F(InstallerUpdate, PackagesOfAnotherSignerAreNotRun)
{
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* logged;
    } cases[] = {
        {"common name in another case",
         [this] {
             Sign("msisigner.pem");
             SetMachineSetting("InstallerSignerCommonName", "QEL Installer Signer");
         },
         "MSI package is not signed by the authorised signer (cn)."},
        {"another country",
         [this] {
             Sign("msisigner.pem");
             SetMachineSetting("InstallerSignerCountry", "SK");
         },
         "MSI package is not signed by the authorised signer. (c)"},
        {"untrusted root", [this] { Sign("rogue.pem"); },
         "The certificate or certificate chain is based on an untrusted root."},
        {"no signature", [] {}, "MsiGetFileSignatureInformationW ERROR result=0x800b0100"},
        // The machine's "CA" store is there but cannot be read.
        {"no chain engine",
         [this] {
             Sign("msisigner.pem");
             tree.Write("qel-certstores/CA", "not a store");
         },
         "ERROR QelMaintenance.Maintenance - The engine creation function failed."},
        {"package changed after signing",
         [this] {
             Sign("msisigner.pem");
             tree.Write("in/package.msi", "another package\n");
         },
         "MsiGetFileSignatureInformationW ERROR result=0x80096010"},
    };
    Installer(0);
    for (const auto& c : cases) {
        SetMachineSetting("InstallerSignerCommonName", "Qel Installer Signer");
        SetMachineSetting("InstallerSignerCountry", "CZ");
        tree.Write("in/package.msi", "installer package\n");
        Shell("rm -f '" + tree.Path() + "/in/package.msi.p7s' '" + tree.Path() + "/installer-words' '" + tree.Path() +
              "/Qel Maintenance2/QelMaintenance2-worker.log' '" + tree.Path() + "/qel-certstores/CA'");
        c.prepare();
        EXPECT_EQ(RunInstallerUpdate("X=1"), 255) << c.name;
        EXPECT_FALSE(Exists("installer-words")) << c.name;
        EXPECT_FALSE(Exists("qel-maintenance/staged/package.msi")) << c.name;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name;
        EXPECT_NE(Log().find("DoMsiUpdate: Failed to verify Authenticode signature of '" + tree.Path() +
                             "/in/package.msi'"),
                  std::string::npos)
            << c.name;
        const std::vector<std::string> transcript = Transcript();
        ASSERT_GE(transcript.size(), 2u);
        EXPECT_EQ(transcript[transcript.size() - 2], "0 Update failed") << c.name;
        EXPECT_EQ(transcript.back(), "2 ") << c.name;
    }
}

// A package that is not the authorised signer's is refused before its run
// is queued: it waits for no run in progress (here the test holds its turn).
TEST_F(InstallerUpdate, APackageOfAnotherSignerTakesNoTurn)
{
    Installer(0);
    Sign("rogue.pem");
    qelwin::FileDescriptor turn(HoldRunTurn());
    ASSERT_GE(turn.Get(), 0);
    const pid_t worker =
        StartWorker("msiupdate", {"-msi", tree.Path() + "/in/package.msi", "-msimethod", "i", "-msipar", ""});
    int status = -1;
    for (int i = 0; i < 2000 && ::waitpid(worker, &status, WNOHANG) == 0; ++i)
        ::usleep(10000);
    if (::kill(worker, 0) == 0) {
        ::kill(worker, SIGKILL);
        ::waitpid(worker, nullptr, 0);
    }
    ::kill(m_peer, SIGKILL);
    ::waitpid(m_peer, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << Log();
    EXPECT_NE(Log().find("The certificate or certificate chain is based on an untrusted root."), std::string::npos);
    EXPECT_EQ(Log().find("this one waits for it"), std::string::npos);
    EXPECT_FALSE(Exists("installer-words"));
}

// The installer's failure, and one that outlasts its time-out, which is
// ended before its copy of the package goes; for root and for a user (as
// the service names one).
TEST_F(InstallerUpdate, AnInstallerThatFailsOrOutlastsItsTimeOut)
{
    Sign("msisigner.pem");
    Shell("chown -R 65534:65534 '" + tree.Path() + "/in'");
    const struct {
        int code;
        int sleepSeconds;
        const char* timeout;
        const char* logged;
    } cases[] = {
        // A restart asked for counts as a failure too.
        {3010, 0, nullptr, "DoMsiUpdate: Exit code of MSI execution is not 0"},
        {0, 30, "1", "DoMsiUpdate: MSI Update ended with timeout."},
    };
    for (const std::vector<std::string>& caller : {std::vector<std::string>{}, {"-usid", "S-1-22-1-65534"}}) {
        for (const auto& c : cases) {
            Installer(c.code, c.sleepSeconds);
            Shell("rm -f '" + tree.Path() + "/Qel Maintenance2/QelMaintenance2-worker.log'");
            EXPECT_EQ(RunInstallerUpdate("", c.timeout, caller), 255) << c.code;
            // No installer outlives the worker, nor works on a removed copy.
            const pid_t installer = std::stoi(tree.Read("installer.pid"));
            EXPECT_TRUE(::kill(installer, 0) != 0 && errno == ESRCH) << c.code;
            if (::kill(installer, 0) == 0)
                ::kill(installer, SIGKILL);
            EXPECT_FALSE(Exists("qel-maintenance/staged/package.msi")) << c.code;
            EXPECT_NE(Log().find(c.logged), std::string::npos) << c.code;
            EXPECT_NE(Log().find("DoHostUpdate: Exception occured. (exCode: 144"), std::string::npos) << c.code;
            // The empty parameter text still ends the arguments with a blank.
            EXPECT_NE(Log().find("(all arguments: '/passive /i \"" + StagedCopy() + "\" ')"), std::string::npos);
            const std::vector<std::string> transcript = Transcript();
            ASSERT_GE(transcript.size(), 2u);
            EXPECT_EQ(transcript[transcript.size() - 2], "0 Update failed") << c.code;
            EXPECT_EQ(transcript.back(), "2 ") << c.code;
        }
    }
}

} // namespace
