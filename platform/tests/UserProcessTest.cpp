// Tasks run as a user by a process of this program that has become that
// user: its identity, its descriptors, what it hands back, and a caller
// that is never held by it.
#include <platform/UserProcess.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

std::string StatusLine(const char* path, const std::string& field)
{
    std::ifstream status(path);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return line.substr(field.size() + 1);
    return "";
}

std::string Squeezed(std::string text)
{
    std::istringstream words(text);
    std::string out;
    for (std::string word; words >> word;)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The process' identity as it sees it: Uid, Gid, Groups of its status,
// whether it can become root again, its descriptors and working folder.
int Identity(const qelwin::UserTaskRequest&, qelwin::UserTaskReply& reply)
{
    for (const char* field : {"Uid", "Gid", "Groups", "CapEff", "CapPrm"})
        reply.values.push_back(Squeezed(StatusLine("/proc/self/status", field)));
    // A session of its own: no terminal of the caller's to type into.
    reply.values.push_back(::getsid(0) == ::getpid() && ::open("/dev/tty", O_RDWR | O_CLOEXEC) < 0 ? "own session"
                                                                                                 : "caller's session");
    reply.values.push_back(::setuid(0) == 0 ? "back to root" : "no way back");
    std::string descriptors;
    DIR* folder = ::opendir("/proc/self/fd");
    const int own = folder ? ::dirfd(folder) : -1;
    while (dirent* entry = folder ? ::readdir(folder) : nullptr) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
        descriptors += std::string(entry->d_name) + "=" + (size > 0 ? std::string(target, 6) : "?") + " ";
    }
    if (folder)
        ::closedir(folder);
    reply.values.push_back(descriptors);
    char cwd[256] = {};
    reply.values.push_back(::getcwd(cwd, sizeof cwd) ? cwd : "?");
    reply.values.push_back(::getenv("HOME") ? ::getenv("HOME") : "");
    reply.values.push_back(std::string(::getenv("QEL_TEST_SETTING") ? "setting" : "") +
                           (::getenv("TEST_SECRET_OF_ROOT") ? " secret" : ""));
    return 7;
}

// Arguments back in reverse order.
int Echo(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    reply.values.assign(request.arguments.rbegin(), request.arguments.rend());
    return 0;
}

// Reads its argument (below the folder it was given, if any) and sends its
// bytes into the caller's sink 0.
int Open(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply&)
{
    const int folder = request.files.empty() ? AT_FDCWD : request.files[0];
    const int fd = ::openat(folder, request.arguments.at(0).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char block[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        if (!qelwin::SendToUserTaskSink(0, block, static_cast<size_t>(got)))
            return EFBIG;
    ::close(fd);
    return 0;
}

int Hang(const qelwin::UserTaskRequest&, qelwin::UserTaskReply&)
{
    while (true)
        ::pause();
}

int Crash(const qelwin::UserTaskRequest&, qelwin::UserTaskReply&)
{
    ::_exit(9);
}

// What a user's process may say in place of an answer, by its argument:
// "short", an answer that ends before the length it gave; "overfill",
// more for a sink than its bound; "after", bytes after the answer.
int Lie(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply&)
{
    const std::string& how = request.arguments.at(0);
    std::string frames;
    const auto number = [&frames](uint64_t value) {
        for (int i = 0; i < 8; ++i)
            frames.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    if (how == "overfill") {
        number(0);
        number(qelwin::UserTaskSinkRoom(0) + 1);
        frames += std::string(qelwin::UserTaskSinkRoom(0) + 1, 'x');
    }
    number(~uint64_t{0});
    number(how == "short" ? 100 : 16);
    number(0);
    number(0);
    if (how == "after")
        frames += "more";
    ::_exit(::write(1, frames.data(), frames.size()) == static_cast<ssize_t>(frames.size()) ? 0 : 1);
}

int Flood(const qelwin::UserTaskRequest&, qelwin::UserTaskReply&)
{
    const std::string block(1 << 20, 'x');
    for (size_t sent = 0; sent <= qelwin::kUserTaskReplyBytes + block.size(); sent += block.size())
        if (::write(1, block.data(), block.size()) < 0)
            break;
    ::_exit(0);
}

// An answer within the bound of its bytes of more texts than are taken:
// its argument's number of empty ones.
int Texts(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    reply.values.resize(std::stoul(request.arguments.at(0)));
    return 0;
}

// What the process starts from: its niceness, umask, oom_score_adj,
// scheduling policy and resource limits (each soft and hard, as
// prlimit() gives them).
int Defaults(const qelwin::UserTaskRequest&, qelwin::UserTaskReply& reply)
{
    errno = 0;
    reply.values.push_back(std::to_string(::getpriority(PRIO_PROCESS, 0)));
    const mode_t mask = ::umask(0);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
    reply.values.push_back(octal);
    std::string adjust;
    std::ifstream("/proc/self/oom_score_adj") >> adjust;
    reply.values.push_back(adjust);
    reply.values.push_back(std::to_string(::sched_getscheduler(0)));
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        rlimit limit {};
        ::getrlimit(static_cast<__rlimit_resource>(resource), &limit);
        reply.values.push_back(std::to_string(limit.rlim_cur) + " " + std::to_string(limit.rlim_max));
    }
    return 0;
}

// One byte on `socket` carrying the descriptor `fd`: true when sent.
bool SendDescriptor(int socket, int fd)
{
    char byte = 0;
    iovec part {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return ::sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

// A connection to `port` of this machine; with `stuck`, its data waits and
// its last close waits for 120 s (the peer takes nothing).
int Connect(const std::string& port, bool stuck)
{
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return -1;
    const std::string block(65536, 'x');
    while (stuck && ::send(connection, block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    const linger wait {1, 120};
    if (stuck)
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &wait, sizeof wait);
    return connection;
}

// What a user's process (whose code the user may change, as it may trace
// it) may do to hold its caller as long as it chooses, with a connection to
// the port it is given (its second argument) whose last close waits. By its
// first argument: "sent" to the caller before a hang, "held" in the queue
// of a socket sent to it; or "traced": a tracer of the user's that is told
// of the process' end and does not pass it on for 120 s (or until the
// port's peer goes). The sending's errno is the task's result.
int Linger(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply&)
{
    const std::string& how = request.arguments.at(0);
    const std::string& port = request.arguments.at(1);
    if (how == "traced") {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return errno;
        const pid_t tracee = ::getpid();
        if (::fork() == 0) {
            ::close(0);
            ::close(1);
            const bool seized = ::ptrace(PTRACE_SEIZE, tracee, nullptr, nullptr) == 0;
            const int connection = Connect(port, false);
            const timeval wait {120, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char byte = seized ? 1 : 0;
            if (::write(ready[1], &byte, 1) == 1 && seized)
                ::recv(connection, &byte, 1, 0);
            ::_exit(0);
        }
        char byte = 0;
        if (::read(ready[0], &byte, 1) != 1 || byte != 1)
            return EPERM;
        while (true)
            ::pause();
    }
    const int connection = Connect(port, true);
    if (connection < 0)
        return errno;
    int sent = connection;
    if (how == "held") {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || !SendDescriptor(pair[0], connection))
            return errno;
        ::close(pair[0]);
        ::close(connection);
        sent = pair[1];
    }
    if (!SendDescriptor(1, sent))
        return errno;
    ::close(sent);
    while (true)
        ::pause();
}

class UserProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "becoming another user takes root";
    }
};

TEST_F(UserProcess, TheTaskRunsWhollyAsTheUserWithOnlyItsSocket)
{
    ::setenv("QEL_TEST_SETTING", "", 1);
    ::setenv("TEST_SECRET_OF_ROOT", "", 1);
    qelwin::UserTaskReply reply;
    ASSERT_EQ(qelwin::RunAsUser(kNobody, "identity", {}, reply), 0);
    ::unsetenv("QEL_TEST_SETTING");
    ::unsetenv("TEST_SECRET_OF_ROOT");
    ASSERT_EQ(reply.status, 7);
    ASSERT_EQ(reply.values.size(), 11U);
    EXPECT_EQ(reply.values[0], "65534 65534 65534 65534");
    EXPECT_EQ(reply.values[1], "65534 65534 65534 65534");
    // nobody's own groups, none of root's.
    EXPECT_EQ(reply.values[2], "65534");
    EXPECT_EQ(reply.values[3], "0000000000000000");
    EXPECT_EQ(reply.values[4], "0000000000000000");
    EXPECT_EQ(reply.values[5], "own session");
    EXPECT_EQ(reply.values[6], "no way back");
    EXPECT_EQ(reply.values[7], "0=socket 1=socket 2=/dev/n ");
    EXPECT_EQ(reply.values[8], "/");
    EXPECT_EQ(reply.values[9], "/nonexistent");
    // The program's own settings pass (QEL_...), nothing else of root's.
    EXPECT_EQ(reply.values[10], "setting");
}

TEST_F(UserProcess, RootItselfRunsTheTaskInAProcessOfItsOwn)
{
    qelwin::UserTaskReply reply;
    ASSERT_EQ(qelwin::RunAsUser(0, "identity", {}, reply), 0);
    EXPECT_EQ(reply.values[0], "0 0 0 0");
    EXPECT_EQ(reply.values[7], "0=socket 1=socket 2=/dev/n ");
}

TEST_F(UserProcess, ArgumentsAndAnswersLargerThanTheSocketsBufferPassWhole)
{
    const std::string large(3 << 20, 'a');
    const std::string binary("\0\xff\n", 3);
    qelwin::UserTaskReply reply;
    ASSERT_EQ(qelwin::RunAsUser(kNobody, "echo", {{large, "", binary}, {}}, reply), 0);
    EXPECT_EQ(reply.values, (std::vector<std::string>{binary, "", large}));
}

// What the user's process reads as the user comes as bytes into a file of
// the caller's own, within the sink's bound.
TEST_F(UserProcess, AFileIsReadWithTheUsersRightsIntoTheCallersOwnFile)
{
    char folder[] = "/tmp/user-process-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    ASSERT_EQ(::chmod(folder, 0755), 0);
    const std::string secret = std::string(folder) + "/secret";
    const std::string open = std::string(folder) + "/open";
    std::ofstream(secret) << "root's";
    std::ofstream(open) << "anyone's";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    const auto read = [](const qelwin::FileDescriptor& file) {
        char text[16] = {};
        return std::string(text, static_cast<size_t>(std::max<ssize_t>(0, ::pread(file.Get(), text, sizeof text, 0))));
    };
    const qelwin::FileDescriptor given(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const struct {
        std::string path;
        int folder;
        uint64_t bound;
        int result;
        int status;
        std::string bytes;
    } cases[] = {
        {secret, -1, 100, 0, EACCES, ""},
        {open, -1, 100, 0, 0, "anyone's"},
        // A folder handed over: the task finds it as its descriptor 3.
        {"open", given.Get(), 100, 0, 0, "anyone's"},
        {"secret", given.Get(), 100, 0, EACCES, ""},
        {open, -1, 7, 0, EFBIG, ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path + " within " + std::to_string(item.bound));
        const qelwin::FileDescriptor own(::memfd_create("own", MFD_CLOEXEC));
        qelwin::UserTaskSinks sinks;
        sinks.files = {own.Get()};
        sinks.limits = {item.bound};
        qelwin::UserTaskReply reply;
        qelwin::UserTaskRequest request{{item.path}, {}};
        if (item.folder >= 0)
            request.files.push_back(item.folder);
        ASSERT_EQ(qelwin::RunAsUser(kNobody, "open", request, reply, qelwin::kUserTaskTime, &sinks), item.result);
        EXPECT_EQ(reply.status, item.status);
        if (item.status == 0) {
            EXPECT_EQ(read(own), item.bytes);
            EXPECT_EQ(sinks.written, std::vector<uint64_t>{item.bytes.size()});
        }
    }
    ::unlink(secret.c_str());
    ::unlink(open.c_str());
    ::rmdir(folder);
}

TEST_F(UserProcess, AProcessThatFailsOrSaysTooMuchGivesNoAnswer)
{
    qelwin::UserTaskReply reply;
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "crash", {}, reply), EPROTO);
    for (const char* how : {"short", "overfill", "after"}) {
        const qelwin::FileDescriptor own(::memfd_create("own", MFD_CLOEXEC));
        qelwin::UserTaskSinks sinks;
        sinks.files = {own.Get()};
        sinks.limits = {1000};
        EXPECT_EQ(qelwin::RunAsUser(kNobody, "lie", {{how}, {}}, reply, qelwin::kUserTaskTime, &sinks), EPROTO)
            << how;
    }
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "lie", {{"overfill"}, {}}, reply), EPROTO);
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "flood", {}, reply), EPROTO);
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "no such task", {}, reply), EPROTO);
    EXPECT_TRUE(reply.values.empty());
    ASSERT_EQ(qelwin::RunAsUser(kNobody, "texts", {{std::to_string(qelwin::kUserTaskReplyTexts)}, {}}, reply), 0);
    EXPECT_EQ(reply.values.size(), qelwin::kUserTaskReplyTexts);
}

// An answer of 8 million empty texts, within the bound of the answer's
// bytes, is refused before it costs the caller their memory.
TEST_F(UserProcess, TooManyTextsAreRefusedWithinABoundedMemory)
{
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        // The peak from here on.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        qelwin::UserTaskReply reply;
        const int result = qelwin::RunAsUser(kNobody, "texts", {{"8000000"}, {}}, reply);
        const std::string line = std::to_string(result) + " " + Squeezed(StatusLine("/proc/self/status", "VmHWM"));
        ::_exit(::write(report[1], line.data(), line.size()) > 0 ? 0 : 1);
    }
    ::close(report[1]);
    char text[64] = {};
    const ssize_t got = ::read(report[0], text, sizeof text - 1);
    ::close(report[0]);
    ASSERT_EQ(::waitpid(caller, nullptr, 0), caller);
    ASSERT_GT(got, 0);
    std::istringstream words(text);
    int result = 0;
    long peakKb = 0;
    words >> result >> peakKb;
    EXPECT_EQ(result, EPROTO);
    EXPECT_LT(peakKb, 100 * 1000) << text;
}

// The task starts from the account's defaults, not from its caller's
// niceness, umask, oom_score_adj and resource limits.
TEST_F(UserProcess, TheTaskStartsFromTheAccountsDefaults)
{
    const int niceness = ::getpriority(PRIO_PROCESS, 0);
    const mode_t mask = ::umask(0);
    std::string adjust;
    std::ifstream("/proc/self/oom_score_adj") >> adjust;
    rlimit files {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, -5), 0);
    { std::ofstream("/proc/self/oom_score_adj") << "-500"; }
    const rlimit fewer {100, files.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &fewer), 0);
    qelwin::UserTaskReply reply;
    const int result = qelwin::RunAsUser(kNobody, "defaults", {}, reply);
    ::setpriority(PRIO_PROCESS, 0, niceness);
    ::umask(mask);
    { std::ofstream("/proc/self/oom_score_adj") << adjust; }
    ::setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(reply.values.size(), 4U + RLIM_NLIMITS);
    EXPECT_EQ(reply.values[0], "0");
    EXPECT_EQ(reply.values[1], "077");
    EXPECT_EQ(reply.values[2], "0");
    EXPECT_EQ(reply.values[3], std::to_string(SCHED_OTHER));
    // Those of init's process, within this one's hard limits.
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        rlimit init {}, own {};
        const auto which = static_cast<__rlimit_resource>(resource);
        if (::prlimit(1, which, nullptr, &init) != 0 || ::getrlimit(which, &own) != 0)
            continue;
        const rlim_t hard = std::min(init.rlim_max, own.rlim_max);
        EXPECT_EQ(reply.values[4 + static_cast<size_t>(resource)],
                  std::to_string(std::min(init.rlim_cur, hard)) + " " + std::to_string(hard))
            << "resource " << resource;
    }
}

// A user's process that would hold its caller (see Linger) holds it no
// longer than the time limit and a few seconds: a socket it sends never
// reaches the caller, and a killed process that does not end is left to
// the user.
TEST_F(UserProcess, AUsersProcessHoldsTheCallerNoLongerThanItsTime)
{
    // A peer that takes nothing: the connections stay in its backlog until
    // it goes, which ends every wait of the cases.
    qelwin::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int small = 4096;
    ::setsockopt(listener.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Get(), 16), 0);
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const struct {
        const char* how;
        int result;
    } cases[] = {{"sent", EPROTO}, {"held", EPROTO}, {"traced", ETIMEDOUT}};
    for (const auto& item : cases) {
        const auto started = std::chrono::steady_clock::now();
        {
            qelwin::UserTaskReply reply;
            const int result =
                qelwin::RunAsUser(kNobody, "linger", {{item.how, port}, {}}, reply, std::chrono::seconds(5));
            // A machine that lets no process trace one it did not start
            // (Yama) has no such tracer.
            if (std::string(item.how) == "traced" && result == 0 && reply.status == EPERM)
                continue;
            // The kernel refuses a descriptor to the sender (EPERM), or
            // drops it at the receipt, which is no answer.
            if (item.result == EPROTO && result == 0)
                EXPECT_EQ(reply.status, EPERM) << item.how;
            else
                EXPECT_EQ(result, item.result) << item.how;
        }
        // Each wait of the user's is 120 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << item.how;
    }
    // The peer gone, the processes left to the user end and are reaped.
    listener.Reset(-1);
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

// The caller's other threads keep root's groups while a task runs.
TEST_F(UserProcess, OtherThreadsKeepTheirGroupsThroughout)
{
    const std::string rootGroups = Squeezed(StatusLine("/proc/thread-self/status", "Groups"));
    std::atomic<bool> done{false};
    std::atomic<int> seenOther{0};
    std::thread watcher([&] {
        while (!done)
            if (Squeezed(StatusLine("/proc/thread-self/status", "Groups")) != rootGroups ||
                Squeezed(StatusLine("/proc/thread-self/status", "Uid")) != "0 0 0 0")
                ++seenOther;
    });
    for (int i = 0; i < 20; ++i) {
        qelwin::UserTaskReply reply;
        ASSERT_EQ(qelwin::RunAsUser(kNobody, "identity", {}, reply), 0);
    }
    done = true;
    watcher.join();
    EXPECT_EQ(seenOther, 0);
}

// Not root: only its own user.
TEST(UserProcessNotRoot, OnlyTheProcessOwnUserIsBecome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test becomes nobody itself";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(10);
        qelwin::UserTaskReply reply;
        if (qelwin::RunAsUser(0, "identity", {}, reply) != EPERM || qelwin::RunAsUser(1000, "echo", {}, reply) != EPERM)
            ::_exit(11);
        if (qelwin::RunAsUser(kNobody, "echo", {{"x"}, {}}, reply) != 0 || reply.values != std::vector<std::string>{"x"})
            ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

int main(int argc, char** argv)
{
    qelwin::RegisterUserTask("identity", &Identity);
    qelwin::RegisterUserTask("echo", &Echo);
    qelwin::RegisterUserTask("open", &Open);
    qelwin::RegisterUserTask("hang", &Hang);
    qelwin::RegisterUserTask("crash", &Crash);
    qelwin::RegisterUserTask("lie", &Lie);
    qelwin::RegisterUserTask("flood", &Flood);
    qelwin::RegisterUserTask("linger", &Linger);
    qelwin::RegisterUserTask("texts", &Texts);
    qelwin::RegisterUserTask("defaults", &Defaults);
    int code = 0;
    if (qelwin::ServeUserTask(argc, argv, code))
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
