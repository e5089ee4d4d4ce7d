#include "platform/Process.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qelwin {
namespace {

constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

uint32_t FailProcessCall(uint32_t code)
{
    SetLastError(code);
    return code;
}

} // namespace

ProcessHandle::~ProcessHandle()
{
    Close();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
{
    *this = std::move(other);
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        m_child = other.m_child;
        m_ended = other.m_ended;
        m_exitCode = other.m_exitCode;
        other.m_pid = 0;
        other.m_pidfd = -1;
        other.m_child = false;
    }
    return *this;
}

void ProcessHandle::Close()
{
    if (m_child && !m_ended) {
        // Still running: a background wait reaps it when it ends.
        const pid_t pid = m_pid;
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pid = 0;
    m_pidfd = -1;
    m_child = false;
    m_ended = false;
    m_exitCode = kStillActive;
}

bool ProcessHandle::Start(const std::vector<std::string>& argv, const std::string& workingFolder,
                          const std::string& elevation)
{
    Close();
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        FailProcessCall(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<std::string> command;
    if (!elevation.empty() && ::geteuid() != 0) {
        if (elevation[0] != '/') {
            FailProcessCall(ERROR_INVALID_PARAMETER);
            return false;
        }
        command.push_back(elevation);
    }
    command.insert(command.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& arg : command)
        args.push_back(&arg[0]);
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastErrorFromErrno(rc);
        return false;
    }
    m_pid = pid;
    m_child = true;
    m_pidfd = PidfdOpen(pid);
    if (m_pidfd < 0) {
        SetLastErrorFromErrno(errno);
        Close();
        return false;
    }
    return true;
}

bool ProcessHandle::Open(pid_t pid)
{
    Close();
    if (pid <= 0) {
        FailProcessCall(ERROR_INVALID_PARAMETER);
        return false;
    }
    const int fd = PidfdOpen(pid);
    if (fd < 0) {
        FailProcessCall(errno == ESRCH ? ERROR_INVALID_PARAMETER : WinErrorFromErrno(errno));
        return false;
    }
    m_pid = pid;
    m_pidfd = fd;
    return true;
}

void ProcessHandle::OpenCurrent()
{
    Close();
    m_pid = ::getpid();
    m_pidfd = PidfdOpen(m_pid);
}

bool ProcessHandle::Reap(bool block)
{
    if (m_ended)
        return true;
    siginfo_t info {};
    const int options = WEXITED | (block ? 0 : WNOHANG);
    int rc;
    while ((rc = ::waitid(P_PIDFD, static_cast<id_t>(m_pidfd), &info, options)) < 0 && errno == EINTR) {
    }
    if (rc < 0 || info.si_pid == 0)
        return false;
    m_ended = true;
    m_exitCode = info.si_code == CLD_EXITED ? static_cast<uint32_t>(info.si_status)
                                            : 128u + static_cast<uint32_t>(info.si_status);
    return true;
}

uint32_t ProcessHandle::Wait(uint32_t milliseconds)
{
    if (!IsOpen() || m_pidfd < 0)
    {
        FailProcessCall(ERROR_INVALID_HANDLE);
        return kWaitFailed;
    }
    if (m_ended)
        return kWaitObject0;
    pollfd p {m_pidfd, POLLIN, 0};
    const int timeout = milliseconds == kInfiniteWait ? -1 : static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX));
    int rc;
    while ((rc = ::poll(&p, 1, timeout)) < 0 && errno == EINTR) {
    }
    if (rc < 0) {
        SetLastErrorFromErrno(errno);
        return kWaitFailed;
    }
    if (rc == 0)
        return kWaitTimeout;
    if (m_child)
        Reap(true);
    else
        m_ended = true;
    return kWaitObject0;
}

bool ProcessHandle::GetExitCode(uint32_t& code)
{
    if (!IsOpen() || m_pidfd < 0) {
        FailProcessCall(ERROR_INVALID_HANDLE);
        return false;
    }
    if (m_child) {
        Reap(false);
        code = m_exitCode;
        return true;
    }
    pollfd p {m_pidfd, POLLIN, 0};
    if (!m_ended && ::poll(&p, 1, 0) == 0) {
        code = kStillActive;
        return true;
    }
    m_ended = true;
    FailProcessCall(ERROR_ACCESS_DENIED);
    return false;
}

bool ProcessHandle::GetOwnerUid(uid_t& uid) const
{
    if (!IsOpen()) {
        FailProcessCall(ERROR_INVALID_HANDLE);
        return false;
    }
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") != 0)
            continue;
        std::istringstream fields(line.substr(4));
        unsigned long real = 0, effective = 0;
        // Read while the process still runs: the id was not given to another.
        pollfd p {m_pidfd, POLLIN, 0};
        if (fields >> real >> effective && (m_pidfd < 0 || ::poll(&p, 1, 0) == 0)) {
            uid = static_cast<uid_t>(effective);
            return true;
        }
        break;
    }
    FailProcessCall(ERROR_INVALID_PARAMETER);
    return false;
}

} // namespace qelwin
