// One process the program starts, opens or waits for, with the program's
// log lines and error codes.
#pragma once

#include "maintenance/Logger.h"
#include "maintenance/Sid.h"

#include <platform/Process.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelMaintenance {

class WinProcess {
public:
    WinProcess();
    WinProcess(const WinProcess&) = delete;
    WinProcess& operator=(const WinProcess&) = delete;

    // Starts `file` (an absolute path) with the arguments, each one word,
    // in `directory` (when not empty). With `runAsAdmin` a caller that is
    // not root runs it through the configured elevation command (REG_SZ
    // "ElevationCommand" of the program's machine settings). 111 when it
    // cannot be started.
    void Start(const std::wstring& file, const std::vector<std::wstring>& arguments, const std::wstring& directory,
               bool runAsAdmin);
    // The same with the arguments as one text, cut into words at blanks
    // outside double quotes (the quotes are removed).
    void Start(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
               bool runAsAdmin);
    // 156 when no process has that id, 112 when it cannot be opened.
    void Open(uint32_t pid);
    void OpenCurrentProcess();
    bool IsOpen() const { return m_process.IsOpen(); }
    uint32_t GetPid() const { return static_cast<uint32_t>(m_process.GetPid()); }

    // False when the process still runs after `seconds` (0xFFFFFFFF: no
    // limit), true once it has ended. 113 without a process.
    bool WaitToClose(uint32_t seconds);
    // Ends the process (SIGKILL) and waits until it has ended. 113 without
    // a process.
    void Terminate();
    // "S-1-22-1-<uid>", or the Administrators for root. 113, 110.
    Sid GetOwner() const;
    // 259 while it runs. 113, 110.
    uint32_t GetExitCode();

private:
    void RequireProcess(const wchar_t* operation) const;

    mutable qelwin::ProcessHandle m_process;
    Logger m_log;
};

// The words of a parameter text: blanks (space, tab, line breaks) outside
// double quotes separate them; the quotes are removed.
std::vector<std::wstring> SplitParameters(const std::wstring& parameters);

} // namespace QelMaintenance
