// The program's own service: installed, opened, started, given its access
// list and removed through the service control manager, with the
// program's log lines and error codes.
#pragma once

#include "maintenance/Logger.h"
#include "maintenance/Permissions.h"

#include <platform/ServiceControl.h>

#include <string>
#include <vector>

namespace QelMaintenance {

class Service {
public:
    Service();
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // 107 when the manager or the service cannot be opened.
    void Open(const std::wstring& name, bool fullAccess);
    // Creates the service with the command line `"<executable>" <arguments>`:
    // 103 when the executable is missing, 104 when it cannot be created.
    void Install(const std::wstring& name, const std::wstring& executablePath, const std::wstring& arguments);
    // Asks for the start and does not wait; 105 unopened, 106 refused.
    void Start(const std::vector<std::wstring>& arguments);
    // 105 unopened, 108 refused.
    void UnInstall();
    // The service's access list; 105, 127.
    Permissions GetPermissions() const;

    bool IsOpened() const { return m_opened; }
    qelwin::SC_HANDLE GetHandle() const { return m_service; }
    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetExecutablePath() const { return m_executablePath; }

private:
    void CloseHandles();
    void RequireOpened(const wchar_t* operation) const;

    std::wstring m_name;
    std::wstring m_executablePath;
    qelwin::SC_HANDLE m_manager = nullptr;
    qelwin::SC_HANDLE m_service = nullptr;
    bool m_opened = false;
    Logger m_log;
};

} // namespace QelMaintenance
