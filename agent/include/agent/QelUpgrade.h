// The agent's own update at start: the guard against an update that keeps
// failing, the marker that asks the installation to restart the browser of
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
    std::wstring UpdateFile(const wchar_t* name, const char* caller) const;

    uint32_t m_browserPid;
    LogChannel m_log;
};

} // namespace QelREVOduroruVodu
