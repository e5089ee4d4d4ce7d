// Processes the program starts, opens by id and waits for: the stand-in for
// ShellExecuteEx with a kept process handle, OpenProcess,
// WaitForSingleObject, GetExitCodeProcess and the owner of a process token.
//
// Programs are started with posix_spawn from an argument vector (no shell,
// no search of PATH: argv[0] is an absolute path). A process is held by a
// pidfd, so waits cannot mistake a recycled id. The exit code of a process
// this one started is read once it has ended, and every such child is
// reaped: by the wait that sees it end, or when the handle is closed (a
// background wait for one still running).
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qelwin {

constexpr uint32_t kStillActive = 259; // STILL_ACTIVE
constexpr uint32_t kInfiniteWait = 0xFFFFFFFF;

class ProcessHandle {
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Starts argv[0] with the arguments in `workingFolder` (when not empty).
    // With `elevation` (the absolute path of a program that runs its
    // arguments as root, e.g. pkexec) and a caller that is not root, the
    // vector is run through it. False with the last error set (2 for a
    // program that cannot be executed, 87 for an empty or relative argv[0]
    // or elevation command). Whether the elevation was granted shows in the
    // exit code (pkexec: 126 when refused).
    bool Start(const std::vector<std::string>& argv, const std::string& workingFolder,
               const std::string& elevation = std::string());
    // The process of that id; false with ERROR_INVALID_PARAMETER (87) when
    // there is none, another error when it cannot be opened.
    bool Open(pid_t pid);
    // This process.
    void OpenCurrent();
    void Close();

    bool IsOpen() const { return m_pid > 0; }
    pid_t GetPid() const { return m_pid; }
    // WAIT_OBJECT_0 (0) once the process has ended, WAIT_TIMEOUT (0x102)
    // after `milliseconds` (kInfiniteWait: no limit), WAIT_FAILED
    // (0xFFFFFFFF) with the last error set.
    uint32_t Wait(uint32_t milliseconds);
    // kStillActive while it runs, its exit status once it ended (128 + the
    // signal for one killed by a signal). False with the last error set
    // when it cannot be known (an ended process this one did not start).
    bool GetExitCode(uint32_t& code);
    // The effective user id the process runs as; false with the last error
    // set when the process is gone.
    bool GetOwnerUid(uid_t& uid) const;

private:
    bool Reap(bool block);

    pid_t m_pid = 0;
    int m_pidfd = -1;
    bool m_child = false;
    bool m_ended = false;
    uint32_t m_exitCode = kStillActive;
};

} // namespace qelwin
