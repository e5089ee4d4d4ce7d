// Tasks run as a user by a process of this program that has become that
// user: its identity, its descriptors, what it hands back, and a caller
// that is never held by it.
#include <platform/UserProcess.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/ptrace.h>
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

// Opens its argument for reading (below the folder it was given, if any)
// and hands the descriptor over.
int Open(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    const int folder = request.files.empty() ? AT_FDCWD : request.files[0];
    const int fd = ::openat(folder, request.arguments.at(0).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    reply.files.emplace_back(fd);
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

// What a user's process may say in place of an answer: one that claims a
// descriptor it does not send, or one without end.
int Lie(const qelwin::UserTaskRequest&, qelwin::UserTaskReply&)
{
    const char answer[25] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    ::_exit(::write(1, answer, sizeof answer) == sizeof answer ? 0 : 1);
}

int Flood(const qelwin::UserTaskRequest&, qelwin::UserTaskReply&)
{
    const std::string block(1 << 20, 'x');
    for (size_t sent = 0; sent <= qelwin::kUserTaskReplyBytes + block.size(); sent += block.size())
        if (::write(1, block.data(), block.size()) < 0)
            break;
    ::_exit(0);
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
// first argument: "handed" as the answer's descriptor, "sent" before a
// hang, "held" in the queue of a socket handed over; or "traced": a tracer
// of the user's that is told of the process' end and does not pass it on
// for 120 s (or until the port's peer goes).
int Linger(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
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
    if (how == "sent") {
        if (!SendDescriptor(1, connection))
            return errno;
        ::close(connection);
        while (true)
            ::pause();
    }
    if (how == "held") {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || !SendDescriptor(pair[0], connection))
            return errno;
        ::close(pair[0]);
        ::close(connection);
        reply.files.emplace_back(pair[1]);
    } else {
        reply.files.emplace_back(connection);
    }
    return 0;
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

TEST_F(UserProcess, ADescriptorIsOpenedWithTheUsersRights)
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

    qelwin::UserTaskReply reply;
    ASSERT_EQ(qelwin::RunAsUser(kNobody, "open", {{secret}, {}}, reply), 0);
    EXPECT_EQ(reply.status, EACCES);
    EXPECT_TRUE(reply.files.empty());

    ASSERT_EQ(qelwin::RunAsUser(kNobody, "open", {{open}, {}}, reply), 0);
    ASSERT_EQ(reply.status, 0);
    ASSERT_EQ(reply.files.size(), 1U);
    char text[16] = {};
    EXPECT_EQ(::read(reply.files[0].Get(), text, sizeof text), 8);
    EXPECT_STREQ(text, "anyone's");
    EXPECT_EQ(::fcntl(reply.files[0].Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    // A folder handed over: the task finds it as its descriptor 3.
    const qelwin::FileDescriptor given(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(qelwin::RunAsUser(kNobody, "open", {{"open"}, {given.Get()}}, reply), 0);
    ASSERT_EQ(reply.status, 0);
    ASSERT_EQ(reply.files.size(), 1U);
    EXPECT_EQ(::pread(reply.files[0].Get(), text, sizeof text, 0), 8);
    ASSERT_EQ(qelwin::RunAsUser(kNobody, "open", {{"secret"}, {given.Get()}}, reply), 0);
    EXPECT_EQ(reply.status, EACCES);
    ::unlink(secret.c_str());
    ::unlink(open.c_str());
    ::rmdir(folder);
}

TEST_F(UserProcess, AProcessThatFailsOrSaysTooMuchGivesNoAnswer)
{
    qelwin::UserTaskReply reply;
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "crash", {}, reply), EPROTO);
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "lie", {}, reply), EPROTO);
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "flood", {}, reply), EPROTO);
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "no such task", {}, reply), EPROTO);
    EXPECT_TRUE(reply.values.empty());
}

TEST_F(UserProcess, AHangingTaskIsEndedAtTheTimeLimit)
{
    const auto started = std::chrono::steady_clock::now();
    qelwin::UserTaskReply reply;
    EXPECT_EQ(qelwin::RunAsUser(kNobody, "hang", {}, reply, std::chrono::milliseconds(300)), ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // Killed and reaped: no child of this process is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A user's process that would hold its caller (see Linger) holds it no
// longer than the time limit and a few seconds: a socket it sent is no
// answer and is let go of without a wait on the user's peer, and a killed
// process that does not end is left to the user.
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
    } cases[] = {{"handed", EPROTO}, {"sent", EPROTO}, {"held", EPROTO}, {"traced", ETIMEDOUT}};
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
            EXPECT_EQ(result, item.result) << item.how;
            EXPECT_TRUE(reply.files.empty()) << item.how;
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
    int code = 0;
    if (qelwin::ServeUserTask(argc, argv, code))
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
