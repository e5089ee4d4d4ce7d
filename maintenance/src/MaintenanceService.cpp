// The program's service mode: one start request of the service control
// manager, checked against the user who made it, turned into a worker.
#include "maintenance/IMException.h"
#include "maintenance/Maintenance.h"
#include "maintenance/WinRegistryKey.h"

#include <platform/ServiceControl.h>

#include <exception>

namespace QelMaintenance {
namespace {

const wchar_t kProductsKey[] = L"SOFTWARE\\Qel\\Products";

Maintenance* g_serviceMaintenance = nullptr;
// The service's status as it reports it. The control handler runs on the
// dispatcher's thread beside ServiceMain; it only ever stops the service.
std::wstring g_serviceName;
qelwin::SERVICE_STATUS g_status{};
qelwin::SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
constexpr qelwin::DWORD kRefusedExitCode = static_cast<qelwin::DWORD>(-1);

void ReportStatus()
{
    qelwin::SetServiceStatus(g_statusHandle, &g_status);
}

void ServiceControlHandler(qelwin::DWORD control)
{
    if (control == qelwin::SERVICE_CONTROL_STOP || control == qelwin::SERVICE_CONTROL_SHUTDOWN) {
        GlobalLogger().Info(L"MaintenanceService Stop");
        g_status.dwWin32ExitCode = 0;
        g_status.dwCurrentState = qelwin::SERVICE_STOPPED;
    }
    ReportStatus();
}

void ServiceMain(qelwin::DWORD argc, wchar_t** argv)
{
    g_status = qelwin::SERVICE_STATUS{};
    g_status.dwServiceType = qelwin::SERVICE_WIN32_OWN_PROCESS | qelwin::SERVICE_WIN32_SHARE_PROCESS;
    g_status.dwCurrentState = qelwin::SERVICE_START_PENDING;
    g_status.dwControlsAccepted = qelwin::SERVICE_ACCEPT_STOP | qelwin::SERVICE_ACCEPT_SHUTDOWN;
    g_statusHandle = qelwin::RegisterServiceCtrlHandlerW(g_serviceName.c_str(), ServiceControlHandler);
    if (g_statusHandle == nullptr || g_serviceMaintenance == nullptr)
        return;
    ReportStatus();
    if (!g_serviceMaintenance->OnServiceStart(argc, argv)) {
        g_status.dwCurrentState = qelwin::SERVICE_STOPPED;
        g_status.dwWin32ExitCode = kRefusedExitCode;
        ReportStatus();
        return;
    }
    g_status.dwCurrentState = qelwin::SERVICE_RUNNING;
    ReportStatus();
    if (g_status.dwCurrentState == qelwin::SERVICE_RUNNING) {
        g_serviceMaintenance->ProcessServiceWorkerLoop();
        g_status.dwCurrentState = qelwin::SERVICE_STOPPED;
        g_status.dwWin32ExitCode = 0;
        ReportStatus();
    }
}

} // namespace

int Maintenance::ProcessServiceMode()
{
    const std::wstring name = GetServiceName();
    g_serviceName = name;
    g_serviceMaintenance = this;
    const qelwin::SERVICE_TABLE_ENTRYW table[] = {{name.c_str(), ServiceMain}, {nullptr, nullptr}};
    // Started by hand, the dispatcher fails at once and the run ends.
    qelwin::StartServiceCtrlDispatcherW(table);
    g_serviceMaintenance = nullptr;
    return 0;
}

bool Maintenance::OnServiceStart(uint32_t argc, wchar_t** argv)
{
    const Logger& log = GlobalLogger();
    log.Info(L"MaintenanceService Start");
    try {
        Arguments options;
        if (argc > 1)
            options.ParseArgv(static_cast<int>(argc - 1), const_cast<const wchar_t**>(argv + 1));
        // The request speaks for the user who made it, whatever it says.
        uid_t caller = 0;
        if (!qelwin::ServiceCallerUid(caller)) {
            log.Error(L"MaintenanceService::OnStart: Caller of the service is not known.");
            return false;
        }
        options[L"-usid"] = Sid::ForUser(caller).ToString();
        m_options = options;
        m_mode = kModeService;
        ParseArguments();
        if (caller != 0 && options.Has(L"-pp") && !IsInstalledProductFolder(m_programFolder.GetFullPath())) {
            log.Error(L"MaintenanceService::OnStart: Program folder is no installed product's. (pp: %ls)",
                      m_programFolder.GetFullPath().c_str());
            return false;
        }
        return true;
    } catch (const IMException& e) {
        log.Error(L"MaintenanceService::OnStart: Exception occured (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                  e.GetErrorMessage().c_str());
    } catch (...) {
        log.Error(L"MaintenanceService::OnStart: Unknown exception occured");
    }
    return false;
}

bool Maintenance::IsInstalledProductFolder(const std::wstring& folder) const
{
    try {
        WinRegistryKey products;
        if (!products.KeyExists(kProductsKey))
            return false;
        products.Open(kProductsKey, false);
        for (const std::wstring& code : products.GetSubKeyNames()) {
            try {
                WinRegistryKey product;
                product.Open(std::wstring(kProductsKey) + L"\\" + code, false);
                Directory location;
                location.SetFromPath(product.GetStringValue(L"InstallLocation"));
                if (!location.GetName().empty() && location.GetFullPath() == folder)
                    return true;
            } catch (const IMException&) {
                // A product without a location names no folder.
            }
        }
    } catch (const IMException&) {
    }
    return false;
}

void Maintenance::ProcessServiceWorkerLoop()
{
    switch (m_operation) {
    case kOpRollback:
    case kOpUpdate:
    case kOpRefresh:
    case kOpMsiUpdate:
        try {
            StartWorker(false);
        } catch (const IMException& e) {
            m_log.Error(L"ProcessServiceWorkerLoop: StartWorker failed. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                        e.GetErrorMessage().c_str());
        }
        break;
    default:
        break;
    }
}

} // namespace QelMaintenance
