// The service control manager calls the product uses, over records and a
// root helper:
//   - each service is a record "<ProgramData>/qel-services/<name>.json"
//     (command line, account, access list) that only root writes; a
//     record that is not owned by root or may be written by others is not
//     a service;
//   - the helper (qelwin::RunServiceManager, the program
//     qel-service-manager) runs as root and listens on the socket
//     "<ProgramData>/qel-services/scm.sock". StartServiceW asks it; it
//     checks the caller's user (SO_PEERCRED) against the service's start
//     right, starts the service's command line as root (no shell) and
//     hands it its name and start parameters on an inherited socket, which
//     StartServiceCtrlDispatcherW reads.
// Access lists are (SID, mask) entries: "S-1-5-32-544" (root),
// "S-1-5-32-545" (every other user) and "S-1-22-1-<uid>". A new service
// grants all access to root only.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qelwin {

struct ServiceHandle;
using SC_HANDLE = ServiceHandle*;

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD READ_CONTROL = 0x20000;
constexpr DWORD WRITE_DAC = 0x40000;
constexpr DWORD DELETE_ACCESS = 0x10000;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

constexpr uint32_t ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr uint32_t ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr uint32_t ERROR_SERVICE_EXISTS = 1073;

struct ServiceAccessEntry {
    std::string sid;
    uint32_t mask = 0;
    bool allowed = true;
};

// The records' folder.
std::string ServiceRecordFolder();

// Handles are null on failure, with the last error set.
SC_HANDLE OpenSCManagerW(const wchar_t* machine, const wchar_t* database, DWORD access);
SC_HANDLE CreateServiceW(SC_HANDLE manager, const wchar_t* name, const wchar_t* displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const wchar_t* commandLine,
                         const wchar_t* loadOrderGroup, DWORD* tagId, const wchar_t* dependencies,
                         const wchar_t* account, const wchar_t* password);
SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* name, DWORD access);
BOOL CloseServiceHandle(SC_HANDLE handle);
// The arguments follow the service's name as its start parameters.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, const wchar_t** argv);
BOOL DeleteService(SC_HANDLE service);
// The record's command line.
BOOL QueryServiceCommandLine(SC_HANDLE service, std::string& commandLine);
// The access list (READ_CONTROL), and writing it (WRITE_DAC).
BOOL QueryServiceAccess(SC_HANDLE service, std::vector<ServiceAccessEntry>& entries);
BOOL SetServiceAccess(SC_HANDLE service, const std::vector<ServiceAccessEntry>& entries);

// The status a service reports (SetServiceStatus) and its controls.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_ACCEPT_STOP = 1;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 4;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
struct ServiceStatusHandle;
using SERVICE_STATUS_HANDLE = ServiceStatusHandle*;
using LPHANDLER_FUNCTION = void (*)(DWORD control);

// The service side: the entry of the service started with this process.
using ServiceMain = void (*)(DWORD argc, wchar_t** argv);
struct SERVICE_TABLE_ENTRYW {
    const wchar_t* serviceName;
    ServiceMain serviceProc;
};
// Reads the name and parameters the helper handed over and runs the
// table's entry of that name (argv[0] is the name) on a thread of its own,
// while this thread delivers the controls that follow on the same socket;
// returns when the entry has returned and the controls sent until then
// were delivered. A process the helper did not start fails at once with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
// In the service (of the dispatcher's table): the control handler, called
// on the dispatcher's thread for each control the helper sends (the
// helper's own end sends SERVICE_CONTROL_SHUTDOWN); null for another name.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(const wchar_t* name, LPHANDLER_FUNCTION handler);
// Records the status of the service's current run: each status reported
// is one line of the service's status record
// "<ProgramData>/qel-services/<name>.status" (service type, state, controls
// accepted, Win32 exit code, service-specific exit code, check point, wait
// hint; decimal), which its registration starts anew.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status);
// The statuses of a service's last run, oldest first (SERVICE_QUERY_STATUS).
BOOL QueryServiceStatusRecord(SC_HANDLE service, std::vector<SERVICE_STATUS>& statuses);
// The status record's path of a service.
std::string ServiceStatusPath(const std::string& name);

// In the service: the user whose StartServiceW the helper served; false
// before the dispatcher took its start.
bool ServiceCallerUid(uid_t& uid);

// The helper's loop (as root): serves the socket until SIGTERM. Returns
// the process exit status.
int RunServiceManager();

} // namespace qelwin
