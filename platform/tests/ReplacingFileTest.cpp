// Files replaced whole, attacked as another user and a full disk would, and
// with the writer killed at every step.
#include "platform/PlatformLog.h"
#include "platform/ReplacingFile.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <utility>
#include <vector>

// The calls that set the umask, which every thread of the process shares.
static std::atomic<int> umaskCalls{0};

extern "C" mode_t umask(mode_t mask) noexcept
{
    ++umaskCalls;
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

using namespace qelwin;
using storagetest::ReadText;
using storagetest::Sandbox;
using storagetest::WriteText;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups = {};
};

// The exit code of `work` run in a child process (as `user` when given), or
// minus the signal that ended it.
int InChild(const std::function<int()>& work, std::optional<User> user = std::nullopt)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(120);
        if (user && (setgroups(user->groups.size(), user->groups.data()) != 0 || setgid(user->gid) != 0 ||
                     setuid(user->uid) != 0))
            _exit(90);
        _exit(work());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Whether the (child) process now has mounts of its own.
bool OwnMounts()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string Pattern(size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

// Rewrites the file's content without changing which file it is.
void Overwrite(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Replace(const std::string& path, const std::string& bytes, const ReplaceOptions& options)
{
    return ReplaceFileContent(path, bytes.data(), bytes.size(), options);
}

std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

ReplaceOptions GivenMode(mode_t mode)
{
    ReplaceOptions options;
    options.mode = mode;
    return options;
}

struct Rules {
    const char* name;
    ReplaceOptions options;
};

std::vector<Rules> EveryRule()
{
    return {{"a file opened for writing", ReplaceOptions::OfOpenedFile()}, {"a given mode", GivenMode(0600)}};
}

// A folder that others may search: the sandbox itself is its maker's alone.
std::string SharedFolder(const Sandbox& sandbox, const std::string& name, mode_t mode)
{
    const std::string folder = sandbox / name;
    fs::create_directories(folder);
    chmod(fs::path(folder).parent_path().c_str(), 0755);
    chmod(folder.c_str(), mode);
    return folder;
}

// An ACL as the kernel keeps it in a file's "system.posix_acl_*" attribute:
// (tag, permissions, user or group) entries in the order of their tags.
struct AclEntry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
};
constexpr uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclOwningGroup = 0x04, kAclMask = 0x10, kAclOthers = 0x20;
constexpr uint32_t kNoId = 0xffffffff;

std::string AclBytes(const std::vector<AclEntry>& entries)
{
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

} // namespace

// Another user watching the folder opens every file made there the moment it
// appears; the new file of a private destination keeps them out from its
// first moment on, not only once its content is written.
TEST(ReplacingFile, AnotherUserWatchingTheFolderOpensNoneOfTheNewFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    for (const Rules& rules : EveryRule()) {
        Sandbox sandbox("/dev/shm");
        const std::string folder = SharedFolder(sandbox, "watched", 0755);
        const std::string destination = folder + "/private";
        WriteText(destination, "old");
        ASSERT_EQ(chmod(destination.c_str(), 0600), 0);
        int ready[2], stop[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(stop), 0);
        const pid_t watcher = fork();
        if (watcher == 0) {
            alarm(120);
            close(ready[0]);
            close(stop[1]);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(90);
            const int events = inotify_init1(IN_CLOEXEC);
            if (events < 0 || inotify_add_watch(events, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
                _exit(91);
            if (write(ready[1], "r", 1) != 1)
                _exit(92);
            int opened = 0;
            pollfd waits[2] = {{events, POLLIN, 0}, {stop[0], POLLIN, 0}};
            for (bool stopping = false; !stopping;) {
                if (poll(waits, 2, -1) < 0)
                    _exit(93);
                stopping = (waits[1].revents & (POLLIN | POLLHUP)) != 0;
                alignas(inotify_event) char buffer[65536];
                const ssize_t got = (waits[0].revents & POLLIN) ? read(events, buffer, sizeof buffer) : 0;
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    if (event->len == 0 || std::string(event->name) == "private")
                        continue;
                    const int fd = open((folder + "/" + event->name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ++opened;
                        close(fd);
                    }
                }
            }
            _exit(opened > 80 ? 80 : opened);
        }
        close(ready[1]);
        char mark = 0;
        ASSERT_EQ(read(ready[0], &mark, 1), 1) << rules.name << ": the watcher is not watching";
        int failed = 0;
        for (int i = 0; i < 3000; ++i)
            failed += Replace(destination, Pattern(16384, static_cast<char>(i)), rules.options) ? 0 : 1;
        close(stop[1]);
        int status = 0;
        ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
        close(ready[0]);
        close(stop[0]);
        EXPECT_EQ(failed, 0) << rules.name;
        ASSERT_TRUE(WIFEXITED(status)) << rules.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << rules.name << ": new files the other user opened";
        struct stat info {};
        ASSERT_EQ(stat(destination.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << rules.name;
        EXPECT_EQ(ReadText(destination), Pattern(16384, static_cast<char>(2999))) << rules.name;
    }
}

// On a small disk a replacement that does not fit fails and leaves the old
// bytes exactly, also where the file has to be rewritten in place: it has
// another name, or its folder takes no new file (the new content then waits
// in the temporary folder, where it fits).
TEST(ReplacingFile, AReplacementThatDoesNotFitLeavesTheOldBytes)
{
    Sandbox sandbox;
    const std::string disk = SharedFolder(sandbox, "disk", 0755);
    const int code = InChild([&] {
        if (!OwnMounts() || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            return 77;
        struct Case {
            const char* name;
            bool linked;
            mode_t folderMode;
            std::optional<User> writer;
            size_t newSize;
        } cases[] = {
            {"hard-linked", true, 0755, std::nullopt, 224 * 1024},
            {"in a folder the writer may not write", false, 0555, User{kNobody, kNobody}, 300 * 1024},
        };
        int failures = 0;
        for (const Case& c : cases) {
            const std::string folder = disk + "/f";
            fs::remove_all(folder);
            fs::create_directories(folder);
            const std::string destination = folder + "/file";
            const std::string old = Pattern(100 * 1024, 'o');
            WriteText(destination, old);
            chmod(destination.c_str(), 0666);
            if (c.linked)
                link(destination.c_str(), (folder + "/other-name").c_str());
            chmod(folder.c_str(), c.folderMode);
            const std::string replacement = Pattern(c.newSize, 'n');
            const int result = InChild(
                [&] {
                    setenv("TMPDIR", "/tmp", 1);
                    return Replace(destination, replacement, ReplaceOptions::OfOpenedFile()) ? 1 : 0;
                },
                c.writer);
            chmod(folder.c_str(), 0755);
            if (result != 0) {
                ADD_FAILURE() << c.name << ": the replacement answered " << result;
                ++failures;
            }
            if (ReadText(destination) != old) {
                ADD_FAILURE() << c.name << ": the old bytes are gone";
                ++failures;
            }
            if (!EntriesStartingWith(folder, ".qel-").empty()) {
                ADD_FAILURE() << c.name << ": files left beside it";
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(code, 0);
}

// Killed at any step, the writer leaves the old bytes or the new ones whole;
// killed while it rewrites in place, the old bytes are where its log line
// says. The next writer into the folder removes what killed ones left.
TEST(ReplacingFile, AWriterKilledAtAnyStepLeavesTheOldOrTheNewBytes)
{
    struct Case {
        const char* name;
        bool linked;
        ReplaceOptions options;
    } cases[] = {
        {"renamed over the old file", false, ReplaceOptions::OfOpenedFile()},
        {"a given mode", false, GivenMode(0640)},
        {"rewritten in place", true, ReplaceOptions::OfOpenedFile()},
    };
    for (Case& c : cases) {
        Sandbox sandbox("/dev/shm");
        const std::string folder = sandbox / "folder";
        const std::string destination = folder + "/file";
        const std::string log = sandbox / "log.txt";
        const std::string old = Pattern(100 * 1024, 'o');
        const std::string replacement = Pattern(200 * 1024, 'n');
        WriteText(destination, old);
        if (c.linked) {
            ASSERT_EQ(link(destination.c_str(), (sandbox / "other-name").c_str()), 0);
        }
        const std::string counted = sandbox / "steps.txt";
        auto writeKilledAt = [&](int stop) {
            return InChild([&] {
                SetPlatformLogSink([&](const std::string& line) { std::ofstream(log, std::ios::app) << line << "\n"; });
                int step = 0;
                ReplaceOptions options = c.options;
                options.step = [&] {
                    if (++step == stop)
                        raise(SIGKILL);
                };
                const bool done = Replace(destination, replacement, options);
                std::ofstream(counted) << step;
                return done ? 0 : 1;
            });
        };
        ASSERT_EQ(writeKilledAt(0), 0) << c.name;
        const int steps = std::stoi(ReadText(counted));
        ASSERT_GT(steps, 50) << c.name << ": every block, the flush, the rename or the copy in place";
        for (int stop = 1; stop <= steps; ++stop) {
            Overwrite(destination, old);
            std::remove(log.c_str());
            EXPECT_EQ(writeKilledAt(stop), -SIGKILL) << c.name << " " << stop;
            const std::string now = ReadText(destination);
            if (now == old || now == replacement)
                continue;
            const std::string lines = ReadText(log);
            const std::string said = "its old content is kept in ";
            const size_t at = lines.rfind(said);
            ASSERT_NE(at, std::string::npos) << c.name << ": killed at step " << stop << " of " << steps
                                             << ", the file holds neither content, and no line says where the old is";
            const std::string kept = lines.substr(at + said.size(), lines.find(' ', at + said.size()) - at - said.size());
            EXPECT_EQ(ReadText(kept), old) << c.name << ": killed at step " << stop << ", " << kept;
            std::remove(kept.c_str());
        }
        Overwrite(destination, old);
        ASSERT_EQ(writeKilledAt(0), 0) << c.name;
        EXPECT_EQ(ReadText(destination), replacement) << c.name;
        EXPECT_EQ(EntriesStartingWith(folder, ".qel-new-"), std::vector<std::string>()) << c.name;
    }
}

// Another user's file that the caller may write by its group, in a shared
// folder: the sticky one refuses the rename over it, a plain one would give
// it the caller as its owner. It is rewritten in place instead.
TEST(ReplacingFile, AnotherUsersFileKeepsItsOwnerAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    for (mode_t folderMode : {01777, 0777}) {
        Sandbox sandbox("/dev/shm");
        const std::string folder = SharedFolder(sandbox, "shared", folderMode);
        const std::string destination = folder + "/theirs";
        WriteText(destination, "old content of another user");
        ASSERT_EQ(chown(destination.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(destination.c_str(), 0660), 0);
        const int code = InChild(
            [&] { return Replace(destination, "new content", ReplaceOptions::OfOpenedFile()) ? 0 : 1; },
            User{4242, kNobody});
        EXPECT_EQ(code, 0) << std::oct << folderMode;
        struct stat info {};
        ASSERT_EQ(stat(destination.c_str(), &info), 0);
        EXPECT_EQ(ReadText(destination), "new content") << std::oct << folderMode;
        EXPECT_EQ(info.st_uid, kNobody) << std::oct << folderMode;
        EXPECT_EQ(info.st_gid, kNobody) << std::oct << folderMode;
        EXPECT_EQ(info.st_mode & 07777, 0660u) << std::oct << folderMode;
        EXPECT_EQ(EntriesStartingWith(folder, ".qel-"), std::vector<std::string>()) << std::oct << folderMode;
    }
}

// Several files committed as one: when the last cannot be put in place (a
// folder stands at its name), the first gets its old content back.
TEST(ReplacingFile, FilesCommittedTogetherAreAllReplacedOrNone)
{
    Sandbox sandbox;
    const std::string first = sandbox / "first", second = sandbox / "second";
    WriteText(first, "first old");
    fs::create_directories(second + "/occupied");
    ReplacingFile a(first), b(second);
    ASSERT_TRUE(a.Open() && a.Write("first new", 9));
    ASSERT_TRUE(b.Open() && b.Write("second new", 10));
    EXPECT_FALSE(CommitTogether({&a, &b}));
    EXPECT_EQ(ReadText(first), "first old");
    EXPECT_TRUE(EntriesStartingWith(sandbox / "", ".qel-").empty());

    fs::remove_all(second);
    ReplacingFile c(first), d(second);
    ASSERT_TRUE(c.Open() && c.Write("first new", 9));
    ASSERT_TRUE(d.Open() && d.Write("second new", 10));
    EXPECT_TRUE(CommitTogether({&c, &d}));
    EXPECT_EQ(ReadText(first), "first new");
    EXPECT_EQ(ReadText(second), "second new");
    EXPECT_TRUE(EntriesStartingWith(sandbox / "", ".qel-").empty());
}

namespace {

// The "its old content is kept in <path>" lines of a log: destination and
// kept path.
std::vector<std::pair<std::string, std::string>> KeptAside(const std::string& lines)
{
    std::vector<std::pair<std::string, std::string>> kept;
    const std::string said = "its old content is kept in ";
    for (size_t at = lines.find(said); at != std::string::npos; at = lines.find(said, at + 1)) {
        const size_t line = lines.rfind('\n', at) == std::string::npos ? 0 : lines.rfind('\n', at) + 1;
        const size_t file = line + std::string("File ").size();
        const std::string destination = lines.substr(file, lines.find(' ', file) - file);
        const size_t path = at + said.size();
        kept.emplace_back(destination, lines.substr(path, lines.find_first_of(" \n", path) - path));
    }
    return kept;
}

// A pid that no process has: a child that has ended and been reaped.
pid_t GonePid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// A commit of several files that fails takes back only what it put there:
// another writer's file that stood at a name missing when the call began,
// or that replaced this call's file before it was taken back, stays.
TEST(ReplacingFile, AFailedCommitTogetherKeepsAConcurrentWritersFile)
{
    struct Case {
        const char* name;
        int otherWritesAt; // b's step: 1 before a is put in place, 2 after
    } cases[] = {{"written before the commit", 1}, {"written over this call's file", 2}};
    for (const Case& c : cases) {
        Sandbox sandbox;
        const std::string first = sandbox / "first", second = sandbox / "second";
        fs::create_directories(second + "/occupied");
        bool armed = false;
        int steps = 0;
        ReplaceOptions failing;
        failing.step = [&] {
            if (armed && ++steps == c.otherWritesAt) {
                ASSERT_TRUE(Replace(first, "the other writer's", {}));
            }
        };
        ReplacingFile a(first), b(second, failing);
        ASSERT_TRUE(a.Open() && a.Write("first new", 9));
        ASSERT_TRUE(b.Open() && b.Write("second new", 10));
        armed = true;
        EXPECT_FALSE(CommitTogether({&a, &b})) << c.name;
        EXPECT_EQ(steps, 2) << c.name;
        EXPECT_EQ(ReadText(first), "the other writer's") << c.name;
        EXPECT_TRUE(EntriesStartingWith(sandbox / "", ".qel-").empty()) << c.name;
    }
}

// An old file the caller may not link (another user's, read-only to it, in a
// folder it may write) is kept aside by exchanging it with the new file: a
// failed commit still puts it back, a whole one leaves nothing beside it.
TEST(ReplacingFile, AnOldFileThatCannotBeLinkedIsKeptAsideByAnExchange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    if (ReadText("/proc/sys/fs/protected_hardlinks").rfind('1', 0) != 0)
        GTEST_SKIP() << "hard links to others' files are not protected on this system";
    for (const bool lastFails : {true, false}) {
        Sandbox sandbox;
        const std::string folder = SharedFolder(sandbox, "open", 0777);
        const std::string first = folder + "/theirs", second = folder + "/second";
        WriteText(first, "their old content");
        ASSERT_EQ(chown(first.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(first.c_str(), 0444), 0);
        if (lastFails)
            fs::create_directories(second + "/occupied");
        const int code = InChild(
            [&] {
                ReplacingFile a(first, GivenMode(0644)), b(second, GivenMode(0644));
                if (!a.Open() || !a.Write("new", 3) || !b.Open() || !b.Write("new", 3))
                    return 2;
                return CommitTogether({&a, &b}) ? 0 : 1;
            },
            User{4242, kNobody});
        EXPECT_EQ(code, lastFails ? 1 : 0);
        EXPECT_EQ(ReadText(first), lastFails ? "their old content" : "new") << lastFails;
        EXPECT_EQ(EntriesStartingWith(folder, ".qel-"), std::vector<std::string>()) << lastFails;
    }
}

// Killed at any step of a commit of two files, the writer leaves each file
// old or new whole, and every old content it moved aside stays on disk
// where its log line says, also after the next writer has cleared the
// folder of what killed writers left.
TEST(ReplacingFile, AWriterKilledBetweenTheRenamesOfACommitLeavesEveryOldContent)
{
    for (const Rules& rules : {Rules{"a given mode", GivenMode(0600)}, Rules{"a file opened for writing",
                                                                              ReplaceOptions::OfOpenedFile()}}) {
        Sandbox sandbox("/dev/shm");
        const std::string folder = sandbox / "folder";
        fs::create_directories(folder);
        const std::string log = sandbox / "log.txt", counted = sandbox / "steps.txt";
        const std::vector<std::string> names = {folder + "/doc.pdf", folder + "/doc.pdf.p7s"};
        const std::vector<std::string> olds = {"old document", "old signature"}, news = {"new document", "new signature"};
        auto commitKilledAt = [&](int stop) {
            return InChild([&] {
                SetPlatformLogSink([&](const std::string& line) { std::ofstream(log, std::ios::app) << line << "\n"; });
                int step = 0;
                ReplaceOptions options = rules.options;
                options.step = [&] {
                    if (++step == stop)
                        raise(SIGKILL);
                };
                ReplacingFile a(names[0], options), b(names[1], options);
                if (!a.Open() || !a.Write(news[0].data(), news[0].size()) || !b.Open() ||
                    !b.Write(news[1].data(), news[1].size()))
                    return 2;
                const bool done = CommitTogether({&a, &b});
                std::ofstream(counted) << step;
                return done ? 0 : 1;
            });
        };
        for (size_t i = 0; i < names.size(); ++i)
            WriteText(names[i], olds[i]);
        ASSERT_EQ(commitKilledAt(0), 0) << rules.name;
        const int steps = std::stoi(ReadText(counted));
        ASSERT_GE(steps, 6) << rules.name;
        for (int stop = 1; stop <= steps; ++stop) {
            for (size_t i = 0; i < names.size(); ++i)
                WriteText(names[i], olds[i]);
            std::remove(log.c_str());
            EXPECT_EQ(commitKilledAt(stop), -SIGKILL) << rules.name << " " << stop;
            ASSERT_TRUE(Replace(folder + "/next", "the next writer", {}));
            std::vector<bool> replaced;
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string now = ReadText(names[i]);
                EXPECT_TRUE(now == olds[i] || now == news[i]) << rules.name << ": killed at step " << stop;
                replaced.push_back(now == news[i]);
            }
            const auto kept = KeptAside(ReadText(log));
            for (const auto& [destination, path] : kept) {
                const size_t i = destination == names[0] ? 0 : 1;
                EXPECT_EQ(ReadText(path), olds[i]) << rules.name << ": killed at step " << stop << ", " << path;
                std::remove(path.c_str());
            }
            if (replaced[0] != replaced[1]) {
                const size_t i = replaced[0] ? 0 : 1;
                EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == names[i]; }))
                    << rules.name << ": killed at step " << stop << ", half applied, and no line says where the old "
                    << names[i] << " is";
            }
            EXPECT_EQ(EntriesStartingWith(folder, ".qel-old-"), std::vector<std::string>())
                << rules.name << ": killed at step " << stop << ", a kept-aside file no line names";
        }
    }
}

// The replaced file is never wider than it was, whatever mode the writer
// asks for; a new file gets what open(2) gives it under the umask, also
// where the process cannot read its umask from /proc.
TEST(ReplacingFile, ModesAreNeverWiderThanTheDestinationOrTheUmask)
{
    Sandbox sandbox;
    const std::string folder = SharedFolder(sandbox, "modes", 0755);
    const int code = InChild([&] {
        if (!OwnMounts() || umount2("/proc", MNT_DETACH) != 0 || access("/proc/self/status", F_OK) == 0)
            return 77;
        umask(077);
        struct Case {
            const char* name;
            std::optional<mode_t> before; // none: a new file
            ReplaceOptions options;
            mode_t after;
        } cases[] = {
            {"a given mode over a private file", 0600, GivenMode(0644), 0600},
            {"a given mode over a narrower group", 0640, GivenMode(0664), 0640},
            {"a file opened for writing, over a private file", 0600, ReplaceOptions::OfOpenedFile(), 0600},
            {"a new file opened for writing", std::nullopt, ReplaceOptions::OfOpenedFile(), 0600},
            {"a new file of the default rules", std::nullopt, {}, 0600},
        };
        int failures = 0;
        for (const Case& c : cases) {
            const std::string destination = folder + "/file";
            std::remove(destination.c_str());
            if (c.before) {
                WriteText(destination, "old");
                chmod(destination.c_str(), *c.before);
            }
            struct stat info {};
            if (!Replace(destination, "new", c.options) || stat(destination.c_str(), &info) != 0 ||
                (info.st_mode & 07777) != c.after) {
                ADD_FAILURE() << c.name << ": mode " << std::oct << (info.st_mode & 07777);
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "no private mount namespace without /proc here";
    EXPECT_EQ(code, 0);
}

// The umask is every thread's: a writer finds the mode of a new file
// without changing it, also where the folder takes no file made only to
// ask (a thread making a file meanwhile would get a narrower mode).
TEST(ReplacingFile, ANewFilesModeIsFoundWithoutChangingTheUmask)
{
    if (access("/proc/self/status", R_OK) != 0)
        GTEST_SKIP() << "the kernel reports no umask here";
    Sandbox sandbox;
    const std::string folder = SharedFolder(sandbox, "closed", 0555);
    const int calls = InChild(
        [&] {
            umaskCalls = 0;
            if (Replace(folder + "/new", "content", {}))
                return 100;
            return umaskCalls.load();
        },
        geteuid() == 0 ? std::optional<User>(User{kNobody, kNobody}) : std::nullopt);
    EXPECT_EQ(calls, 0);
}

// An ACL decides who else may open a file: the replaced file lets in the
// users and the group the old one let in, no others, whether the old file
// had an ACL of its own (its mode's group bits are then only the ACL's
// bound) or none while its folder gives new files one.
TEST(ReplacingFile, TheReplacedFileLetsInWhomTheOldOneLetIn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to open the file as other users";
    constexpr gid_t kGroup = 4343;
    const User reader{kNobody, kNobody}, member{4242, kGroup};
    // Read access for nobody in the file itself, or in what its folder gives.
    const std::string nobodyMayRead = AclBytes({{kAclOwner, 6, kNoId},
                                                {kAclUser, 6, kNobody},
                                                {kAclOwningGroup, 0, kNoId},
                                                {kAclMask, 6, kNoId},
                                                {kAclOthers, 0, kNoId}});
    const std::string nobodyInFolder = AclBytes({{kAclOwner, 7, kNoId},
                                                 {kAclUser, 6, kNobody},
                                                 {kAclOwningGroup, 5, kNoId},
                                                 {kAclMask, 7, kNoId},
                                                 {kAclOthers, 5, kNoId}});
    struct Case {
        const char* name;
        mode_t before;
        std::string fileAcl, folderAcl;
        ReplaceOptions options;
        bool readerIn, memberIn;
    } cases[] = {
        {"a file opened for writing, with an ACL", 0600, nobodyMayRead, "", ReplaceOptions::OfOpenedFile(), true,
         false},
        {"a given mode, with an ACL", 0600, nobodyMayRead, "", GivenMode(0664), true, false},
        {"a narrower given mode, with an ACL", 0600, nobodyMayRead, "", GivenMode(0600), false, false},
        {"a file opened for writing, without an ACL in a folder with one", 0640, "", nobodyInFolder,
         ReplaceOptions::OfOpenedFile(), false, true},
        {"a given mode, without an ACL in a folder with one", 0640, "", nobodyInFolder, GivenMode(0644), false, true},
    };
    for (const Case& c : cases) {
        Sandbox sandbox;
        const std::string folder = SharedFolder(sandbox, "acl", 0755);
        const std::string destination = folder + "/file";
        WriteText(destination, "old");
        ASSERT_EQ(chown(destination.c_str(), 0, kGroup), 0);
        ASSERT_EQ(chmod(destination.c_str(), c.before), 0);
        for (const auto& [path, name, acl] :
             {std::tuple{destination, "system.posix_acl_access", c.fileAcl},
              std::tuple{folder, "system.posix_acl_default", c.folderAcl}}) {
            if (!acl.empty() && setxattr(path.c_str(), name, acl.data(), acl.size(), 0) != 0) {
                if (errno == ENOTSUP)
                    GTEST_SKIP() << "no ACLs on this file system";
                FAIL() << c.name << ": " << name << ": errno " << errno;
            }
        }
        const auto opens = [&](const User& user) {
            return InChild([&] {
                const int fd = open(destination.c_str(), O_RDONLY | O_CLOEXEC);
                return fd >= 0 ? 0 : 1;
            }, user) == 0;
        };
        ASSERT_EQ(opens(reader), !c.fileAcl.empty()) << c.name;
        ASSERT_TRUE(Replace(destination, "new", c.options)) << c.name;
        EXPECT_EQ(ReadText(destination), "new") << c.name;
        EXPECT_EQ(opens(reader), c.readerIn) << c.name;
        EXPECT_EQ(opens(member), c.memberIn) << c.name;
    }
}

// Two writers rewriting one hard-linked file in place at the same time take
// turns: the file is one writer's content whole after every round.
TEST(ReplacingFile, TwoInPlaceWritersOfOneFileTakeTurns)
{
    Sandbox sandbox("/dev/shm");
    const std::string destination = sandbox / "file";
    WriteText(destination, "old");
    ASSERT_EQ(link(destination.c_str(), (sandbox / "other-name").c_str()), 0);
    const std::string contents[] = {Pattern(4 << 20, 'a'), Pattern(4 << 20, 'b')};
    for (int round = 0; round < 20; ++round) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t writers[2];
        for (int w = 0; w < 2; ++w) {
            writers[w] = fork();
            if (writers[w] == 0) {
                alarm(120);
                close(go[1]);
                char mark = 0;
                if (read(go[0], &mark, 1) != 0)
                    _exit(3);
                _exit(Replace(destination, contents[w], ReplaceOptions::OfOpenedFile()) ? 0 : 1);
            }
        }
        close(go[0]);
        close(go[1]);
        for (pid_t writer : writers) {
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        const std::string now = ReadText(destination);
        ASSERT_TRUE(now == contents[0] || now == contents[1]) << "round " << round << ": the contents are mixed";
    }
    EXPECT_EQ(EntriesStartingWith(sandbox / "", ".qel-"), std::vector<std::string>());
}

// What killed writers leave is cleared a bounded part per writer, so that
// names planted in a shared folder cost every writer the same small work;
// another user's names are that user's to clear.
TEST(ReplacingFile, TheNewFilesOfGoneWritersAreClearedABoundedPartAtATime)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    Sandbox sandbox("/dev/shm");
    const std::string folder = SharedFolder(sandbox, "shared", 01777);
    const std::string gone = std::to_string(GonePid());
    constexpr int kLeft = 2000;
    for (int i = 0; i < kLeft; ++i)
        WriteText(folder + "/.qel-new-" + gone + "-" + std::to_string(i), "left");
    const std::string planted = folder + "/.qel-new-" + gone + "-planted";
    ASSERT_EQ(InChild([&] { return creat(planted.c_str(), 0600) >= 0 ? 0 : 1; }, User{kNobody, kNobody}), 0);

    ASSERT_TRUE(Replace(folder + "/file", "content", {}));
    const size_t afterOne = EntriesStartingWith(folder, ".qel-new-").size();
    EXPECT_LT(afterOne, static_cast<size_t>(kLeft + 1));
    EXPECT_GT(afterOne, static_cast<size_t>(kLeft / 2)) << "one writer cleared the whole folder";
    for (int i = 0; i < 1000 && EntriesStartingWith(folder, ".qel-new-").size() > 1; ++i)
        ASSERT_TRUE(Replace(folder + "/file", "content", {}));
    EXPECT_EQ(EntriesStartingWith(folder, ".qel-new-"), std::vector<std::string>{".qel-new-" + gone + "-planted"});
}

// A destination bound over by a mount cannot be renamed over: it is
// rewritten in place, and the bound file gets the content, also where it is
// committed together with another file.
TEST(ReplacingFile, AMountedDestinationIsRewrittenInPlace)
{
    Sandbox sandbox;
    const std::string destination = sandbox / "mounted", bound = sandbox / "bound", beside = sandbox / "beside";
    const int code = InChild([&] {
        if (!OwnMounts())
            return 77;
        int failures = 0;
        for (const Rules& rules : EveryRule()) {
            for (const bool together : {false, true}) {
                WriteText(destination, "under the mount");
                WriteText(bound, "old");
                chmod(bound.c_str(), 0600);
                if (mount(bound.c_str(), destination.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return 77;
                bool done = false;
                if (together) {
                    ReplacingFile mounted(destination, rules.options), other(beside, rules.options);
                    done = mounted.Open() && mounted.Write("new content", 11) && other.Open() &&
                           other.Write("beside", 6) && CommitTogether({&mounted, &other});
                } else {
                    done = Replace(destination, "new content", rules.options);
                }
                if (!done || ReadText(destination) != "new content" || ReadText(bound) != "new content") {
                    ADD_FAILURE() << rules.name << (together ? ", together" : "") << ": answered " << done
                                  << ", the file holds " << ReadText(bound);
                    ++failures;
                }
                umount(destination.c_str());
            }
        }
        return failures == 0 ? 0 : 1;
    });
    if (code == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(EntriesStartingWith(sandbox / "", ".qel-"), std::vector<std::string>());
}

// A link is followed where open(2) would follow it: the caller's own link
// leads to its target; one another user planted in a sticky folder does
// not, where the system protects such links.
TEST(ReplacingFile, ALinkIsFollowedAsOpenFollowsIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    Sandbox sandbox;
    const std::string sticky = SharedFolder(sandbox, "sticky", 01777);
    const std::string mine = SharedFolder(sandbox, "mine", 0755);
    const std::string target = mine + "/target";
    WriteText(target, "kept");
    ASSERT_EQ(chown(target.c_str(), 4242, kNobody), 0);
    const std::string own = sticky + "/own", planted = sticky + "/planted";
    ASSERT_EQ(InChild([&] { return symlink(target.c_str(), own.c_str()); }, User{4242, kNobody}), 0);
    ASSERT_EQ(InChild([&] { return symlink(target.c_str(), planted.c_str()); }, User{kNobody, kNobody}), 0);
    const auto writeThrough = [&](const std::string& link, const std::string& text) {
        return InChild([&] { return Replace(link, text, ReplaceOptions::OfOpenedFile()) ? 0 : errno; },
                       User{4242, kNobody});
    };
    EXPECT_EQ(writeThrough(own, "through my link"), 0);
    EXPECT_EQ(ReadText(target), "through my link");
    struct stat link {};
    ASSERT_EQ(lstat(own.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    if (ReadText("/proc/sys/fs/protected_symlinks").rfind('1', 0) != 0)
        GTEST_SKIP() << "links in sticky folders are not protected on this system";
    EXPECT_EQ(writeThrough(planted, "through a planted link"), EACCES);
    EXPECT_EQ(ReadText(target), "through my link");
}

namespace {

ReplaceOptions ModeOfNew(mode_t mode)
{
    ReplaceOptions options;
    options.modeOfNew = mode;
    return options;
}

std::string AccessListOf(const std::string& path)
{
    std::string list(4096, '\0');
    const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", &list[0], list.size());
    list.resize(size < 0 ? 0 : static_cast<size_t>(size));
    return list;
}

bool Opens(const std::string& path, const User& user)
{
    return InChild([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1; }, user) == 0;
}

} // namespace

// A file of a group other than its owner's primary one, with an ACL, that a
// member of the owner's primary group may not read: replaced by its owner
// with the rules of each writer, it keeps its owner, its group and its ACL,
// so that member cannot read the new content either. An owner who is no
// member of that group may not give it to a new file: the file is then
// rewritten in place.
TEST(ReplacingFile, AReplacedFileKeepsItsOwnerGroupAndAclForEveryWriter)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    constexpr uid_t kOwner = 5001, kOutsider = 5002;
    constexpr gid_t kPrimary = 5100, kFileGroup = 5101;
    const std::string acl = AclBytes({{kAclOwner, 6, kNoId},
                                      {kAclUser, 4, kNobody},
                                      {kAclOwningGroup, 4, kNoId},
                                      {kAclMask, 4, kNoId},
                                      {kAclOthers, 0, kNoId}});
    const Rules writers[] = {
        {"the signing extension's save and property store", ModeOfNew(0644)},
        {"the CA-certificate store (the old file's mode)", GivenMode(0640)},
        {"the agent's library files (the default rules)", {}},
        {"the stand-ins' files (a given mode)", GivenMode(0644)},
        {"a file opened for writing", ReplaceOptions::OfOpenedFile()},
    };
    const std::pair<const char*, std::vector<gid_t>> memberships[] = {{"a member of the file's group", {kFileGroup}},
                                                                      {"no member of the file's group", {}}};
    for (const Rules& writer : writers) {
        for (const auto& [membership, groups] : memberships) {
            const std::string name = std::string(writer.name) + ", " + membership;
            Sandbox sandbox("/dev/shm");
            const std::string folder = SharedFolder(sandbox, "home", 0755);
            ASSERT_EQ(chown(folder.c_str(), kOwner, kPrimary), 0);
            const std::string destination = folder + "/file";
            WriteText(destination, "old secret");
            ASSERT_EQ(chown(destination.c_str(), kOwner, kFileGroup), 0);
            ASSERT_EQ(chmod(destination.c_str(), 0640), 0);
            if (setxattr(destination.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
                if (errno == ENOTSUP)
                    GTEST_SKIP() << "no ACLs on this file system";
                FAIL() << "errno " << errno;
            }
            const std::string aclBefore = AccessListOf(destination);
            ASSERT_FALSE(aclBefore.empty());
            ASSERT_FALSE(Opens(destination, User{kOutsider, kPrimary})) << name;

            const int code = InChild([&] { return Replace(destination, "new secret", writer.options) ? 0 : errno; },
                                     User{kOwner, kPrimary, groups});
            ASSERT_EQ(code, 0) << name;
            struct stat info {};
            ASSERT_EQ(stat(destination.c_str(), &info), 0);
            EXPECT_EQ(ReadText(destination), "new secret") << name;
            EXPECT_EQ(info.st_uid, kOwner) << name;
            EXPECT_EQ(info.st_gid, kFileGroup) << name;
            EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
            EXPECT_EQ(AccessListOf(destination), aclBefore) << name;
            EXPECT_FALSE(Opens(destination, User{kOutsider, kPrimary})) << name << ": a member of another group reads";
            EXPECT_TRUE(Opens(destination, User{kNobody, kNobody})) << name << ": the ACL's user is kept out";
            EXPECT_EQ(EntriesStartingWith(folder, ".qel-"), std::vector<std::string>()) << name;
        }
    }
}

// Another user's names fill a shared folder far past what one writer reads:
// each writer of a process reads on where the one before it stopped, so
// that the process' own stale new files are gone after a few replacements.
TEST(ReplacingFile, AnotherUsersNamesKeepNoneOfAWritersStaleFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    constexpr uid_t kWriter = 5001;
    constexpr gid_t kWriterGroup = 5100;
    Sandbox sandbox("/dev/shm");
    const std::string folder = SharedFolder(sandbox, "shared", 01777);
    const std::string gone = std::to_string(GonePid());
    // The writer's first: the folder lists the newest names first.
    std::vector<std::string> stale;
    for (int i = 0; i < 20; ++i) {
        stale.push_back(folder + "/.qel-new-" + gone + "-" + std::to_string(100000 + i));
        WriteText(stale.back(), "stale");
        ASSERT_EQ(chown(stale.back().c_str(), kWriter, kWriterGroup), 0);
    }
    for (int i = 0; i < 20000; ++i) {
        const std::string name = folder + "/.qel-new-" + gone + "-" + std::to_string(i);
        WriteText(name, "");
        ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
    }
    const int replacements = InChild(
        [&] {
            for (int done = 1; done <= 10; ++done) {
                if (!Replace(folder + "/file", "content", {}))
                    return 100;
                if (std::none_of(stale.begin(), stale.end(), [](const std::string& path) {
                        struct stat info {};
                        return lstat(path.c_str(), &info) == 0;
                    }))
                    return done;
            }
            return 99;
        },
        User{kWriter, kWriterGroup});
    EXPECT_LE(replacements, 10) << "the writer's stale files outlived 10 replacements";
    EXPECT_EQ(EntriesStartingWith(folder, ".qel-new-").size(), 20000u) << "another user's names are theirs";
}

// Killed at any step of an in-place rewrite, the writer leaves its old
// content kept aside; the next writer of the file puts it back before
// anything else, also when it is killed while it does, so that after it the
// file holds the old or the new content whole.
TEST(ReplacingFile, TheNextWriterPutsBackWhatAKilledRewriteInPlaceCut)
{
    Sandbox sandbox("/dev/shm");
    const std::string folder = sandbox / "folder";
    fs::create_directories(folder);
    const std::string destination = folder + "/file", counted = sandbox / "steps.txt";
    const std::string old = Pattern(120000, 'o');
    WriteText(destination, old);
    ASSERT_EQ(link(destination.c_str(), (sandbox / "other-name").c_str()), 0);
    // The writer killed at its step `stop` (none: 0); how many steps it took.
    const auto writeKilledAt = [&](const std::string& content, int stop, bool commit) {
        return InChild([&] {
            int step = 0;
            ReplaceOptions options = ReplaceOptions::OfOpenedFile();
            options.step = [&] {
                if (++step == stop)
                    raise(SIGKILL);
            };
            ReplacingFile file(destination, options);
            bool done = file.Open() && (!commit || (file.Write(content.data(), content.size()) && file.Commit()));
            std::ofstream(counted) << step;
            return done ? 0 : 1;
        });
    };
    for (int round = 0; round < 20; ++round) {
        // Larger than one block of the copies in place.
        const std::string replacement = Pattern(70000 + 2000 * round, static_cast<char>('a' + round));
        ASSERT_EQ(writeKilledAt(replacement, 0, true), 0) << round;
        Overwrite(destination, old);
        // The steps of the rewrite: those after the new content's 4 KiB
        // blocks.
        const int written = static_cast<int>((replacement.size() + 4095) / 4096);
        const int steps = std::stoi(ReadText(counted));
        ASSERT_GE(steps, written + 5) << "the flush, and the old and the new content's blocks";
        for (int stop = written + 1; stop <= steps; ++stop) {
            const std::string at = "round " + std::to_string(round) + ", killed at step " + std::to_string(stop);
            ASSERT_EQ(writeKilledAt(replacement, stop, true), -SIGKILL) << at;
            // The next writer, itself killed before or within the putting
            // back in two of three rounds, and the one after it.
            if (round % 3 != 0)
                writeKilledAt("", round % 3, false);
            ASSERT_EQ(writeKilledAt("", 0, false), 0) << at;
            const std::string now = ReadText(destination);
            ASSERT_TRUE(now == old || now == replacement)
                << at << ": " << now.size() << " bytes, neither the old nor the new content";
            EXPECT_EQ(EntriesStartingWith(folder, ".qel-old-"), std::vector<std::string>()) << at;
            Overwrite(destination, old);
        }
    }
}

// Two names of one file (a hard link, or a symbolic link followed) given to
// one commit would keep only one content: the commit is refused before
// anything changes.
TEST(ReplacingFile, ACommitOfTwoNamesOfOneFileIsRefused)
{
    struct Case {
        const char* name;
        bool symbolic;
        ReplaceOptions options;
    } cases[] = {
        {"a hard link, the default rules", false, {}},
        {"a hard link, files opened for writing", false, ReplaceOptions::OfOpenedFile()},
        {"a symbolic link, files opened for writing", true, ReplaceOptions::OfOpenedFile()},
    };
    for (const Case& c : cases) {
        Sandbox sandbox;
        const std::string document = sandbox / "doc.pdf", signature = sandbox / "doc.pdf.p7s";
        WriteText(document, "old document");
        ASSERT_EQ(c.symbolic ? symlink("doc.pdf", signature.c_str()) : link(document.c_str(), signature.c_str()), 0);
        ReplacingFile a(document, c.options), b(signature, c.options);
        ASSERT_TRUE(a.Open() && a.Write("new document", 12)) << c.name;
        ASSERT_TRUE(b.Open() && b.Write("new signature", 13)) << c.name;
        EXPECT_FALSE(CommitTogether({&a, &b})) << c.name;
        EXPECT_EQ(ReadText(document), "old document") << c.name;
        EXPECT_EQ(ReadText(signature), "old document") << c.name;
        struct stat info {};
        ASSERT_EQ(lstat(signature.c_str(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), c.symbolic) << c.name;
        EXPECT_EQ(EntriesStartingWith(sandbox / "", ".qel-"), std::vector<std::string>()) << c.name;
    }
}

// A writer that may neither give a new file the old one's owner and group
// nor write the old file (another user's, in a folder open to all) replaces
// it with a file of its own: the writer's group gets no more than the old
// file gave the others.
TEST(ReplacingFile, AWriterThatMayNotKeepTheGroupGivesItsOwnGroupWhatOthersHad)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    constexpr uid_t kOwner = 5001, kWriter = 5002, kMember = 5003;
    constexpr gid_t kWritersGroup = 5100, kFileGroup = 5101;
    for (const auto& [before, after] : {std::pair<mode_t, mode_t>{0640, 0600}, {0644, 0644}}) {
        Sandbox sandbox("/dev/shm");
        const std::string folder = SharedFolder(sandbox, "open", 0777);
        const std::string destination = folder + "/theirs";
        WriteText(destination, "their content");
        ASSERT_EQ(chown(destination.c_str(), kOwner, kFileGroup), 0);
        ASSERT_EQ(chmod(destination.c_str(), before), 0);
        ASSERT_EQ(InChild([&] { return Replace(destination, "new content", GivenMode(0644)) ? 0 : errno; },
                          User{kWriter, kWritersGroup}),
                  0);
        struct stat info {};
        ASSERT_EQ(stat(destination.c_str(), &info), 0);
        EXPECT_EQ(ReadText(destination), "new content");
        EXPECT_EQ(info.st_uid, kWriter);
        EXPECT_EQ(info.st_gid, kWritersGroup);
        EXPECT_EQ(info.st_mode & 07777, after) << std::oct << before;
        EXPECT_EQ(Opens(destination, User{kMember, kWritersGroup}), (before & S_IROTH) != 0) << std::oct << before;
    }
}
