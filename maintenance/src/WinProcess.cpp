#include "maintenance/WinProcess.h"
#include "maintenance/IMException.h"
#include "maintenance/MachineSettings.h"

#include <platform/CommandLine.h>
#include <platform/LastError.h>
#include <platform/TextConv.h>
#include <platform/WinError.h>

#include <csignal>
#include <unistd.h>

namespace QelMaintenance {
namespace {

std::string ProcessText(const std::wstring& text)
{
    return qelwin::WideToUtf8Lossy(text);
}

int ProcessLastError()
{
    return static_cast<int>(qelwin::GetLastError());
}

std::string JoinWords(const std::vector<std::wstring>& words)
{
    std::string text;
    for (const std::wstring& word : words)
        text += (text.empty() ? "" : " ") + ProcessText(word);
    return text;
}

} // namespace

std::vector<std::wstring> SplitParameters(const std::wstring& parameters)
{
    std::vector<std::wstring> words;
    for (const std::string& word : qelwin::SplitCommandLine(ProcessText(parameters)))
        words.push_back(qelwin::Utf8ToWideLossy(word));
    return words;
}

WinProcess::WinProcess() : m_log(L"WinProcess") {}

void WinProcess::Start(const std::wstring& file, const std::vector<std::wstring>& arguments,
                       const std::wstring& directory, bool runAsAdmin)
{
    m_log.Info(L"Start: entered");
    const std::string fileText = ProcessText(file);
    const std::string parameters = JoinWords(arguments);
    const std::string folder = ProcessText(directory);
    std::vector<std::string> argv{fileText};
    for (const std::wstring& argument : arguments)
        argv.push_back(ProcessText(argument));
    const std::string elevation = runAsAdmin ? MachineSetting("ElevationCommand") : std::string();
    bool started;
    if (runAsAdmin && elevation.empty() && ::geteuid() != 0) {
        qelwin::SetLastError(qelwin::ERROR_ACCESS_DENIED);
        started = false;
    } else {
        started = m_process.Start(argv, folder, elevation);
    }
    if (!started) {
        m_log.Error(L"Start: ShellExecuteExA failed. (file: %hs, parameters: %hs, directory: %hs, runAsAdmin: %d, "
                    L"lastError: %d)",
                    fileText.c_str(), parameters.c_str(), folder.c_str(), runAsAdmin ? 1 : 0, ProcessLastError());
        ThrowIMException(111);
    }
    m_log.Info(L"Start: Process started. (file: %hs, parameters: %hs, directory: %hs, runAsAdmin: %d)",
               fileText.c_str(), parameters.c_str(), folder.c_str(), runAsAdmin ? 1 : 0);
    m_log.Debug(L"Start: PID=%d", static_cast<int>(m_process.GetPid()));
}

void WinProcess::Start(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                       bool runAsAdmin)
{
    Start(file, SplitParameters(parameters), directory, runAsAdmin);
}

void WinProcess::Open(uint32_t pid)
{
    if (pid > static_cast<uint32_t>(INT32_MAX) || !m_process.Open(static_cast<pid_t>(pid))) {
        if (pid > static_cast<uint32_t>(INT32_MAX))
            qelwin::SetLastError(qelwin::ERROR_INVALID_PARAMETER);
        m_log.Error(L"Open: OpenProcess failed. (PID: %d, lastError: %d)", static_cast<int>(pid), ProcessLastError());
        ThrowIMException(qelwin::GetLastError() == static_cast<uint32_t>(qelwin::ERROR_INVALID_PARAMETER) ? 156 : 112);
    }
    m_log.Info(L"Open: Process successfully opened. (PID: %d)", static_cast<int>(pid));
}

void WinProcess::OpenCurrentProcess()
{
    m_process.OpenCurrent();
    m_log.Info(L"OpenCurrentProcess: Current process opened.");
}

void WinProcess::RequireProcess(const wchar_t* operation) const
{
    if (!m_process.IsOpen()) {
        m_log.Error(L"%ls: No process is opened.", operation);
        ThrowIMException(113);
    }
}

bool WinProcess::WaitToClose(uint32_t seconds)
{
    RequireProcess(L"WaitToClose");
    const uint32_t milliseconds =
        seconds == qelwin::kInfiniteWait ? qelwin::kInfiniteWait
                                         : (seconds > qelwin::kInfiniteWait / 1000 - 1 ? qelwin::kInfiniteWait - 1
                                                                                        : seconds * 1000);
    if (m_process.Wait(milliseconds) == 0x102) {
        m_log.Error(L"WaitToClose: Timeout! (%d s)", static_cast<int>(seconds));
        return false;
    }
    m_log.Info(L"WaitToClose: Process ended.");
    return true;
}

void WinProcess::Terminate()
{
    RequireProcess(L"Terminate");
    ::kill(m_process.GetPid(), SIGKILL);
    m_process.Wait(qelwin::kInfiniteWait);
    m_log.Info(L"Terminate: Process ended.");
}

Sid WinProcess::GetOwner() const
{
    RequireProcess(L"GetOwner");
    uid_t uid = 0;
    if (!m_process.GetOwnerUid(uid)) {
        m_log.Error(L"GetOwner: OpenProcessToken failed. (lastError: %d)", ProcessLastError());
        ThrowIMException(110);
    }
    return Sid::ForUser(uid);
}

uint32_t WinProcess::GetExitCode()
{
    RequireProcess(L"GetExitCode");
    uint32_t code = 0;
    if (!m_process.GetExitCode(code)) {
        m_log.Error(L"GetExitCode: GetExitCodeProcess failed. (lastError: %d)", ProcessLastError());
        ThrowIMException(110);
    }
    return code;
}

} // namespace QelMaintenance
