#include "platform/UserProcess.h"

#include "platform/WriteAll.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

#ifndef SO_PASSRIGHTS
#define SO_PASSRIGHTS 83
#endif

namespace qelwin {
namespace {

const char kMarker[] = "--qel-user-task";
// The exit code of a child that could not become the user or start.
constexpr int kNotStarted = 125;
constexpr int kNoTask = 3;
constexpr size_t kMostRequestBytes = size_t{1} << 30;

std::mutex g_tasksMutex;
// SetUserTasksDeadline's, as the steady clock counts; none at first.
std::atomic<std::chrono::steady_clock::rep> g_tasksDeadline{std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
std::map<std::string, UserTask>& Tasks()
{
    static std::map<std::string, UserTask> tasks;
    return tasks;
}

void PutNumber(std::string& out, uint64_t number)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
}

bool TakeNumber(const std::string& in, size_t& at, uint64_t& number)
{
    if (in.size() - at < 8)
        return false;
    number = 0;
    for (int i = 0; i < 8; ++i)
        number |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)])) << (8 * i);
    at += 8;
    return true;
}

void PutTexts(std::string& out, const std::vector<std::string>& texts)
{
    PutNumber(out, texts.size());
    for (const std::string& text : texts) {
        PutNumber(out, text.size());
        out += text;
    }
}

bool TakeTexts(const std::string& in, size_t& at, std::vector<std::string>& texts, uint64_t most)
{
    uint64_t count = 0;
    if (!TakeNumber(in, at, count) || count > most || count > (in.size() - at) / 8)
        return false;
    texts.clear();
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t size = 0;
        if (!TakeNumber(in, at, size) || size > in.size() - at)
            return false;
        texts.emplace_back(in, at, static_cast<size_t>(size));
        at += static_cast<size_t>(size);
    }
    return true;
}

// The account's groups, group and home; group 65534 and no others for a
// user without one.
struct Account {
    gid_t gid = 65534;
    std::vector<gid_t> groups;
    std::string name;
    std::string home = "/";
};

Account AccountOf(uid_t uid)
{
    Account account;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return account;
    account.gid = found->pw_gid;
    account.name = found->pw_name ? found->pw_name : "";
    if (found->pw_dir && found->pw_dir[0] == '/')
        account.home = found->pw_dir;
    int count = 64;
    account.groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(account.name.c_str(), account.gid, account.groups.data(), &count) < 0) {
        account.groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(account.name.c_str(), account.gid, account.groups.data(), &count) < 0)
            count = 0;
    }
    account.groups.resize(static_cast<size_t>(count));
    if (account.groups.empty())
        account.groups.push_back(account.gid);
    return account;
}

// The child's environment: its own account's, and of the caller's only the
// program's own settings, the language and the sanitizers' options.
std::vector<std::string> ChildEnvironment(const Account& account)
{
    std::vector<std::string> variables = {"PATH=/usr/bin:/bin", "HOME=" + account.home};
    if (!account.name.empty()) {
        variables.push_back("USER=" + account.name);
        variables.push_back("LOGNAME=" + account.name);
    }
    static const char* const kPassed[] = {"LANG=", "LC_ALL=", "LANGUAGE=", "ASAN_OPTIONS=", "LSAN_OPTIONS=",
                                          "UBSAN_OPTIONS=", "TSAN_OPTIONS="};
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        bool passed = text.compare(0, 4, "QEL_") == 0;
        for (const char* prefix : kPassed)
            passed = passed || text.compare(0, std::strlen(prefix), prefix) == 0;
        if (passed)
            variables.push_back(text);
    }
    return variables;
}

// The limit of `resource` a login starts from: init's process', never above
// this process' own hard limit (which only a privilege beyond root's
// identity raises); false when init's cannot be read.
bool LoginLimit(int resource, rlimit& limit)
{
    rlimit own {};
    const auto which = static_cast<__rlimit_resource>(resource);
    if (::prlimit(1, which, nullptr, &limit) != 0 || ::getrlimit(which, &own) != 0)
        return false;
    limit.rlim_max = std::min(limit.rlim_max, own.rlim_max);
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    return true;
}

// Everything the child needs, made before the fork: after it, only system
// calls run (another thread of the caller may hold any lock).
struct Start {
    int socket = -1;
    int null = -1;
    int program = -1;
    const int* files = nullptr;
    size_t fileCount = 0;
    pid_t parent = 0;
    bool privileged = false;
    bool change = false;
    uid_t uid = 0;
    gid_t gid = 0;
    const gid_t* groups = nullptr;
    size_t groupCount = 0;
    // The resource limits of a login (init's), where they could be read.
    rlimit limits[RLIM_NLIMITS] = {};
    bool limitKnown[RLIM_NLIMITS] = {};
    char* const* argv = nullptr;
    char* const* envp = nullptr;
};

// The account's defaults rather than the caller's: niceness 0 and the
// ordinary scheduling, oom_score_adj 0, a login's resource limits, umask
// 077.
// Set while still root (which may lower or raise each of its own); a
// start that cannot have them does not start.
void StartFromDefaults(const Start& start)
{
    ::umask(077);
    // A caller that is not root runs the task as itself, from its own.
    if (!start.privileged)
        return;
    const sched_param ordinary {};
    if (::sched_setscheduler(0, SCHED_OTHER, &ordinary) != 0 || ::setpriority(PRIO_PROCESS, 0, 0) != 0)
        ::_exit(kNotStarted);
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource)
        if (start.limitKnown[resource] && ::setrlimit(static_cast<__rlimit_resource>(resource),
                                                      &start.limits[resource]) != 0)
            ::_exit(kNotStarted);
    const int adjust = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (adjust < 0 ? errno != ENOENT : ::write(adjust, "0", 1) != 1)
        ::_exit(kNotStarted);
    if (adjust >= 0)
        ::close(adjust);
}

[[noreturn]] void BecomeUserAndStart(const Start& start)
{
    // Everything moved above the numbers it goes to first.
    const int above = static_cast<int>(start.fileCount) + 10;
    const int socket = ::fcntl(start.socket, F_DUPFD, above);
    const int null = ::fcntl(start.null, F_DUPFD, above);
    const int program = ::fcntl(start.program, F_DUPFD, above);
    if (socket < 0 || null < 0 || program < 0)
        ::_exit(kNotStarted);
    int files[kUserTaskRequestFiles];
    for (size_t i = 0; i < start.fileCount; ++i)
        if ((files[i] = ::fcntl(start.files[i], F_DUPFD, above)) < 0)
            ::_exit(kNotStarted);
    if (::dup2(socket, 0) != 0 || ::dup2(socket, 1) != 1 || ::dup2(null, 2) != 2)
        ::_exit(kNotStarted);
    for (size_t i = 0; i < start.fileCount; ++i)
        if (::dup2(files[i], static_cast<int>(3 + i)) != static_cast<int>(3 + i))
            ::_exit(kNotStarted);
    const int programAt = static_cast<int>(3 + start.fileCount);
    if (::dup3(program, programAt, O_CLOEXEC) != programAt ||
        ::syscall(SYS_close_range, static_cast<unsigned>(programAt + 1), ~0U, 0U) != 0)
        ::_exit(kNotStarted);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // No controlling terminal of the caller's that the user could type into.
    if (::chdir("/") != 0 || ::setsid() < 0)
        ::_exit(kNotStarted);
    StartFromDefaults(start);
    if (start.change) {
        // Raw calls: this process has one thread, whatever glibc thinks.
        if (::syscall(SYS_setgroups, start.groupCount, start.groups) != 0 ||
            ::syscall(SYS_setresgid, start.gid, start.gid, start.gid) != 0 ||
            ::syscall(SYS_setresuid, start.uid, start.uid, start.uid) != 0)
            ::_exit(kNotStarted);
        uid_t r = 0, e = 0, s = 0;
        gid_t gr = 0, ge = 0, gs = 0;
        if (::syscall(SYS_getresuid, &r, &e, &s) != 0 || r != start.uid || e != start.uid || s != start.uid ||
            ::syscall(SYS_getresgid, &gr, &ge, &gs) != 0 || gr != start.gid || ge != start.gid || gs != start.gid)
            ::_exit(kNotStarted);
        gid_t now[65536 / sizeof(gid_t)];
        const long count = ::syscall(SYS_getgroups, sizeof now / sizeof now[0], now);
        if (count != static_cast<long>(start.groupCount))
            ::_exit(kNotStarted);
        for (long i = 0; i < count; ++i)
            if (now[i] != start.groups[i])
                ::_exit(kNotStarted);
        // No way back.
        if ((start.uid != 0 && ::syscall(SYS_setresuid, 0, 0, 0) == 0) ||
            (start.uid != 0 && ::syscall(SYS_setgroups, 0, nullptr) == 0))
            ::_exit(kNotStarted);
    }
    // Set after the identity change, which clears it; ends the child with
    // its caller.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != start.parent)
        ::_exit(kNotStarted);
    ::syscall(SYS_execveat, programAt, "", start.argv, start.envp, AT_EMPTY_PATH);
    ::_exit(kNotStarted);
}

using Deadline = std::chrono::steady_clock::time_point;

int MillisecondsLeft(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000000));
}

// 0, or ETIMEDOUT / errno.
int WaitFor(int fd, short events, Deadline deadline)
{
    while (true) {
        pollfd entry {fd, events, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0)
            return ETIMEDOUT;
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0)
            return 0;
        if (ready < 0 && errno != EINTR)
            return errno;
    }
}

int SendRequest(int fd, const std::string& request, Deadline deadline)
{
    size_t done = 0;
    while (done < request.size()) {
        if (int rc = WaitFor(fd, POLLOUT, deadline); rc != 0)
            return rc;
        const ssize_t sent = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (sent < 0)
            return EPROTO;
        done += static_cast<size_t>(sent);
    }
    ::shutdown(fd, SHUT_WR);
    return 0;
}

// The frames of an answer: a tag and a length (8 bytes each), then that
// many bytes: those of a sink (its index as the tag), or the answer itself
// (kAnswerTag: status, texts), which comes last.
constexpr uint64_t kAnswerTag = ~uint64_t{0};
constexpr size_t kFrameHeader = 16;

bool WriteAt(int fd, const char* data, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<size_t>(done);
        offset += static_cast<uint64_t>(done);
    }
    return true;
}

// What has come of the answer so far: the frame being received, the bytes
// each sink got, the answer's own bytes.
struct Receipt {
    UserTaskSinks* sinks = nullptr;
    std::string header;
    uint64_t tag = 0;
    uint64_t left = 0;
    bool inFrame = false;
    bool answered = false;
    uint64_t total = 0;
    std::string answer;
};

// The frame starting with `header`: 0, or EPROTO for one beyond its bounds.
int StartFrame(Receipt& receipt)
{
    size_t at = 0;
    TakeNumber(receipt.header, at, receipt.tag);
    TakeNumber(receipt.header, at, receipt.left);
    receipt.header.clear();
    receipt.inFrame = true;
    if (receipt.tag == kAnswerTag)
        return receipt.left >= 16 && receipt.left <= kUserTaskReplyBytes ? 0 : EPROTO;
    const UserTaskSinks* sinks = receipt.sinks;
    if (!sinks || receipt.tag >= sinks->files.size() ||
        receipt.left > sinks->limits[receipt.tag] - sinks->written[receipt.tag] ||
        receipt.left > sinks->total - receipt.total)
        return EPROTO;
    return 0;
}

// Bytes of the answer taken in: 0, or errno (EPROTO for what is no answer,
// that of a failed write into a sink).
int TakeIn(Receipt& receipt, const char* data, size_t size)
{
    while (size > 0) {
        if (receipt.answered)
            return EPROTO;
        if (!receipt.inFrame) {
            const size_t part = std::min(size, kFrameHeader - receipt.header.size());
            receipt.header.append(data, part);
            data += part;
            size -= part;
            if (receipt.header.size() == kFrameHeader)
                if (const int rc = StartFrame(receipt); rc != 0)
                    return rc;
        } else {
            const size_t part = static_cast<size_t>(std::min<uint64_t>(size, receipt.left));
            if (receipt.tag == kAnswerTag) {
                receipt.answer.append(data, part);
                // The count of texts is judged before they come.
                size_t at = 8;
                uint64_t count = 0;
                if (receipt.answer.size() >= 16 && receipt.answer.size() - part < 16 &&
                    (!TakeNumber(receipt.answer, at, count) || count > kUserTaskReplyTexts))
                    return EPROTO;
            } else {
                uint64_t& written = receipt.sinks->written[receipt.tag];
                // Blocks of zeros stay holes, as in a sparse file.
                if (!std::all_of(data, data + part, [](char c) { return c == 0; }) &&
                    !WriteAt(receipt.sinks->files[receipt.tag], data, part, written))
                    return errno != 0 ? errno : EIO;
                written += part;
                receipt.total += part;
            }
            data += part;
            size -= part;
            receipt.left -= part;
        }
        if (receipt.inFrame && receipt.left == 0) {
            receipt.inFrame = false;
            receipt.answered = receipt.tag == kAnswerTag;
        }
    }
    return 0;
}

// The whole answer up to the end of the stream, the sinks' bytes written
// as they come; EPROTO at once for what is no answer. Never with room for
// descriptors: any that reach this socket (a kernel that does not refuse
// them to the sender) are dropped by the kernel unopened, and the message
// is no answer.
int ReceiveReply(int fd, Deadline deadline, Receipt& receipt)
{
    char block[65536];
    while (true) {
        if (int rc = WaitFor(fd, POLLIN, deadline); rc != 0)
            return rc;
        iovec part {block, sizeof block};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0 || (message.msg_flags & MSG_CTRUNC) != 0)
            return EPROTO;
        if (got == 0)
            return receipt.answered ? 0 : EPROTO;
        if (const int rc = TakeIn(receipt, block, static_cast<size_t>(got)); rc != 0)
            return rc;
    }
}

// How long a killed child is waited for. It ends at once unless the user
// holds it: a tracer of the user's is told of its end first and may never
// pass it on, a socket the user left to linger is closed in its exit.
constexpr std::chrono::milliseconds kKilledChildTime{5000};

// The child's end: its exit status, or that of a killed one when it was
// killed at the deadline (`timedOut`) and did not end within
// kKilledChildTime, which is then left unreaped.
int Reap(pid_t child, Deadline deadline, bool& timedOut)
{
    timedOut = false;
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return 0; // reaped elsewhere (SIGCHLD ignored): judged by its answer
        if (MillisecondsLeft(deadline) == 0) {
            if (timedOut)
                return SIGKILL;
            timedOut = true;
            ::kill(child, SIGKILL);
            deadline = std::chrono::steady_clock::now() + kKilledChildTime;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// In the user's process: the room each of the caller's sinks has left, and
// their total's.
std::vector<uint64_t> g_sinkRoom;
uint64_t g_sinkTotalRoom = 0;

bool SendFrame(uint64_t tag, const void* data, size_t size)
{
    std::string header;
    PutNumber(header, tag);
    PutNumber(header, size);
    return SendAll(1, header.data(), header.size()) && (size == 0 || SendAll(1, data, size));
}

} // namespace

void SetUserTasksDeadline(std::chrono::steady_clock::time_point deadline)
{
    g_tasksDeadline = deadline.time_since_epoch().count();
}

void RegisterUserTask(const std::string& name, UserTask task)
{
    const std::lock_guard<std::mutex> hold(g_tasksMutex);
    Tasks()[name] = task;
}

uint64_t UserTaskSinkRoom(size_t sink)
{
    return sink < g_sinkRoom.size() ? std::min(g_sinkRoom[sink], g_sinkTotalRoom) : 0;
}

bool SendToUserTaskSink(size_t sink, const void* data, size_t size)
{
    if (size > UserTaskSinkRoom(sink) || !SendFrame(sink, data, size))
        return false;
    g_sinkRoom[sink] -= size;
    g_sinkTotalRoom -= size;
    return true;
}

bool ServeUserTask(int argc, char** argv, int& exitCode)
{
    if (argc != 3 || std::strcmp(argv[1], kMarker) != 0)
        return false;
    exitCode = 1;
    std::string request;
    char block[65536];
    while (true) {
        const ssize_t got = ::read(0, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || request.size() + static_cast<size_t>(got) > kMostRequestBytes)
            return true;
        if (got == 0)
            break;
        request.append(block, static_cast<size_t>(got));
    }
    UserTaskRequest given;
    size_t at = 0;
    uint64_t files = 0;
    uint64_t sinks = 0;
    if (!TakeTexts(request, at, given.arguments, request.size()) || !TakeNumber(request, at, files) ||
        files > kUserTaskRequestFiles || !TakeNumber(request, at, sinks) || sinks > kUserTaskRequestFiles)
        return true;
    g_sinkRoom.resize(static_cast<size_t>(sinks));
    for (uint64_t& room : g_sinkRoom)
        if (!TakeNumber(request, at, room))
            return true;
    if (!TakeNumber(request, at, g_sinkTotalRoom) || at != request.size())
        return true;
    for (uint64_t i = 0; i < files; ++i)
        given.files.push_back(static_cast<int>(3 + i));
    UserTask task = nullptr;
    {
        const std::lock_guard<std::mutex> hold(g_tasksMutex);
        const auto found = Tasks().find(argv[2]);
        if (found == Tasks().end()) {
            exitCode = kNoTask;
            return true;
        }
        task = found->second;
    }
    UserTaskReply reply;
    reply.status = task(given, reply);
    if (reply.values.size() > kUserTaskReplyTexts)
        return true;
    std::string answer;
    PutNumber(answer, static_cast<uint64_t>(static_cast<int64_t>(reply.status)));
    PutTexts(answer, reply.values);
    if (answer.size() > kUserTaskReplyBytes || !SendFrame(kAnswerTag, answer.data(), answer.size()))
        return true;
    exitCode = 0;
    return true;
}

int RunAsUser(uid_t uid, const std::string& name, const UserTaskRequest& given, UserTaskReply& reply,
              std::chrono::milliseconds limit, UserTaskSinks* sinks)
{
    reply = UserTaskReply{};
    if (given.files.size() > kUserTaskRequestFiles ||
        (sinks && (sinks->files.size() > kUserTaskRequestFiles || sinks->limits.size() != sinks->files.size())))
        return EINVAL;
    if (sinks)
        sinks->written.assign(sinks->files.size(), 0);
    const Deadline now = std::chrono::steady_clock::now();
    const Deadline deadline = std::min(now + limit, Deadline(Deadline::duration(g_tasksDeadline.load())));
    if (deadline <= now)
        return ETIMEDOUT;
    const uid_t self = ::geteuid();
    if (self != 0 && uid != self)
        return EPERM;
    const Account account = AccountOf(uid);

    std::string request;
    PutTexts(request, given.arguments);
    PutNumber(request, given.files.size());
    PutNumber(request, sinks ? sinks->files.size() : 0);
    if (sinks)
        for (const uint64_t bound : sinks->limits)
            PutNumber(request, bound);
    PutNumber(request, sinks ? sinks->total : 0);
    std::vector<std::string> argvTexts = {"qel-user-task", kMarker, name};
    std::vector<std::string> envTexts = ChildEnvironment(account);
    std::vector<char*> argv;
    for (std::string& text : argvTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return errno;
    FileDescriptor ours(pair[0]);
    FileDescriptor theirs(pair[1]);
    // Before the user's process exists: no descriptor can be sent to ours
    // (older kernels know no such option; there the receipt drops them).
    const int none = 0;
    if (::setsockopt(ours.Get(), SOL_SOCKET, SO_PASSRIGHTS, &none, sizeof none) != 0 && errno != ENOPROTOOPT)
        return errno;
    const FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const FileDescriptor program(::open("/proc/self/exe", O_PATH | O_CLOEXEC));
    if (null.Get() < 0 || program.Get() < 0)
        return errno;

    Start start;
    start.socket = theirs.Get();
    start.null = null.Get();
    start.program = program.Get();
    start.files = given.files.data();
    start.fileCount = given.files.size();
    start.parent = ::getpid();
    start.privileged = self == 0;
    start.change = self == 0 && uid != 0;
    start.uid = uid;
    start.gid = account.gid;
    start.groups = account.groups.data();
    start.groupCount = account.groups.size();
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource)
        start.limitKnown[resource] = LoginLimit(resource, start.limits[resource]);
    start.argv = argv.data();
    start.envp = envp.data();

    const pid_t child = ::fork();
    if (child < 0)
        return errno;
    if (child == 0)
        BecomeUserAndStart(start);
    theirs.Reset(-1);

    Receipt receipt;
    receipt.sinks = sinks;
    int result = SendRequest(ours.Get(), request, deadline);
    if (result == 0 || result == EPROTO)
        result = ReceiveReply(ours.Get(), deadline, receipt);
    if (result != 0)
        ::kill(child, SIGKILL);
    ours.Reset(-1);
    bool timedOut = false;
    const int status = Reap(child, result == 0 ? deadline : std::chrono::steady_clock::now(), timedOut);
    if (result == 0 && timedOut)
        result = ETIMEDOUT;
    if (result == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        result = EPROTO;

    size_t at = 0;
    uint64_t status64 = 0;
    const std::string& bytes = receipt.answer;
    if (result == 0 && !(TakeNumber(bytes, at, status64) && TakeTexts(bytes, at, reply.values, kUserTaskReplyTexts) &&
                         at == bytes.size()))
        result = EPROTO;
    if (result == 0 && sinks)
        for (size_t i = 0; i < sinks->files.size() && result == 0; ++i)
            if (::ftruncate(sinks->files[i], static_cast<off_t>(sinks->written[i])) != 0)
                result = errno;
    if (result != 0) {
        reply = UserTaskReply{};
        return result;
    }
    reply.status = static_cast<int>(static_cast<int64_t>(status64));
    return 0;
}

} // namespace qelwin
