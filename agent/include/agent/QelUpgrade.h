// The agent's own update at start: the check with the update service, the
// download under the progress window and the hand-over to the maintenance
// program; the guard against an update that keeps failing, the marker that asks the installation to restart the browser of
// the ActiveX bridge, and the wait for that browser to end. Its files lie in
// "<ProgramData>/Qel REVOduroruVodu/Update/".
#pragma once

#include <cstdint>
#include <string>

#include "agent/AgentLog.h"

struct UpdateFileList;

namespace QelREVOduroruVodu {

// The bridge's library as the update's file list names it.
extern const wchar_t kBridgeLibraryFile[];

class QelUpgrade {
public:
    explicit QelUpgrade(uint32_t browserPid);
    virtual ~QelUpgrade() = default;

    // 1 when an update has been handed to the maintenance program and the
    // agent must end now; 0 when it goes on serving. `programFolder` ends
    // with "/". The service's address is "UpdateServiceProduction",
    // "UpdateServiceTest" or "UpdateServiceDevelopment" of the machine's
    // key by the environment; without one (and in "noupgrade") nothing is
    // checked. Raises host errors.
    int UpdatePending(const std::wstring& programFolder);

    // "UpgradeLoopingCheck.txt" holds "<year>-<month>-<day> <attempts>":
    // two attempts or more today stop further ones until tomorrow.
    bool IsLooping() const;
    // Counts an attempt, only in a file that exists already.
    void UpgradeLoopIncrement() const;
    // The bridge's library is on the list with a state the update changes.
    bool IsAxOnUpdateFileList(const UpdateFileList& list) const;
    // "runIE.txt" with the language number; raise 10003 or 10036.
    void SaveRunIEFile(uint16_t language) const;
    void DeleteRunIEFile() const;
    // Waits up to `seconds` for the browser to end: false only when it is
    // still running then; true when it ended or cannot be found.
    bool WaitForIETermination(unsigned seconds = 30) const;

private:
    void LogLibraryLog(int level, const std::wstring& log) const;
    std::wstring UpdateFile(const wchar_t* name, const char* caller) const;

    uint32_t m_browserPid;
    LogChannel m_log;
};

} // namespace QelREVOduroruVodu
