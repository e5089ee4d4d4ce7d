// Who started the agent: its standard input and output must be pipes whose
// far ends one other process holds (the browser); that process's program
// must be one of "AllowedBrowsers" of the machine's agent key; the parent is
// the browser itself, or the command interpreter started by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

#include "agent/AgentLog.h"

namespace QelREVOduroruVodu {

class Security {
public:
    Security(int argc, char** argv);
    virtual ~Security() = default;

    // Raises 10072 with the reason on failure.
    void SecurityCheck();
    // The pipes' server (browser) and client (parent) programs.
    void GetBrowserAndCmdPID(std::string& browserPath, std::string& clientPath);
    // Whether the running image of the browser is allowed.
    bool VerifyEmbeddedSignature(const std::string& path);
    bool CheckCmdPath(const std::string& path);
    void GetBrowser(const std::string& browserPath);

    uint32_t GetBrowserPid() const { return m_browserPid; }
    // One program holds both ends of the agent's pipes (the ActiveX bridge
    // starts the agent so).
    bool OneProgramAtBothEnds() const { return m_serverPid != 0 && m_clientPid == m_serverPid; }
    int GetBrowserKind() const { return m_browserKind; }
    // The extension ID the browser named on the command line; empty if none.
    std::string GetCallerExtensionId() const;

    // The far-end holders of a pipe seen from one of our descriptors: the
    // processes other than this one holding the pipe opened for the other
    // direction. Empty when `fd` is no pipe.
    static std::vector<pid_t> FarEndHolders(int fd);

private:
    uint32_t m_browserPid = 0;
    pid_t m_serverPid = 0;
    pid_t m_clientPid = 0;
    std::string m_argv1;
    std::string m_argv2;
    int m_browserKind = 6;
    LogChannel m_log;
};

// "AllowedBrowsers" entries are "<absolute path>" or
// "<absolute path>|<SHA-256 of the program in hexadecimal>".
bool BrowserImageAllowed(const std::string& imagePath, const std::string& runningImage,
                         const std::vector<std::string>& allowed);

} // namespace QelREVOduroruVodu
