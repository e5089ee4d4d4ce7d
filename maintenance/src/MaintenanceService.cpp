// The program's service mode: one start request of the service control
// manager, checked against the user who made it, turned into a worker.
#include "maintenance/IMException.h"
#include "maintenance/Maintenance.h"
#include "maintenance/WinRegistryKey.h"
#include "maintenance/WorkFolder.h"

#include <platform/ServiceControl.h>

#include <exception>
#include <mutex>

namespace QelMaintenance {
namespace {

const wchar_t kProductsKey[] = L"SOFTWARE\\Qel\\Products";

Maintenance* g_serviceMaintenance = nullptr;
// The service's status as it reports it. The control handler runs on the
// dispatcher's thread beside ServiceMain; it only ever stops the service.
// Both change and report the status under its lock.
std::wstring g_serviceName;
std::mutex g_statusLock;
qelwin::SERVICE_STATUS g_status{};
qelwin::SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
constexpr qelwin::DWORD kRefusedExitCode = static_cast<qelwin::DWORD>(-1);
// The exit code of a request refused because a run of the same caller is
// still waiting (ERROR_BUSY: "The requested resource is in use.").
constexpr qelwin::DWORD kCallerBusyExitCode = 170;

// Sets the state (and, unless null, the exit code) and reports it; the
// state now reported. With `unlessStopped`, a service that was stopped
// meanwhile stays stopped.
qelwin::DWORD SetStatus(const qelwin::DWORD* state, const qelwin::DWORD* exitCode, bool unlessStopped = false)
{
    const std::lock_guard<std::mutex> hold(g_statusLock);
    if (unlessStopped && g_status.dwCurrentState == qelwin::SERVICE_STOPPED)
        return g_status.dwCurrentState;
    if (state != nullptr)
        g_status.dwCurrentState = *state;
    if (exitCode != nullptr)
        g_status.dwWin32ExitCode = *exitCode;
    qelwin::SetServiceStatus(g_statusHandle, &g_status);
    return g_status.dwCurrentState;
}

void ServiceControlHandler(qelwin::DWORD control)
{
    if (control == qelwin::SERVICE_CONTROL_STOP || control == qelwin::SERVICE_CONTROL_SHUTDOWN) {
        GlobalLogger().Info(L"MaintenanceService Stop");
        const qelwin::DWORD stopped = qelwin::SERVICE_STOPPED, exitCode = 0;
        SetStatus(&stopped, &exitCode);
        return;
    }
    SetStatus(nullptr, nullptr);
}

void ServiceMain(qelwin::DWORD argc, wchar_t** argv)
{
    {
        const std::lock_guard<std::mutex> hold(g_statusLock);
        g_status = qelwin::SERVICE_STATUS{};
        g_status.dwServiceType = qelwin::SERVICE_WIN32_OWN_PROCESS | qelwin::SERVICE_WIN32_SHARE_PROCESS;
        g_status.dwCurrentState = qelwin::SERVICE_START_PENDING;
        g_status.dwControlsAccepted = qelwin::SERVICE_ACCEPT_STOP | qelwin::SERVICE_ACCEPT_SHUTDOWN;
    }
    const qelwin::SERVICE_STATUS_HANDLE handle =
        qelwin::RegisterServiceCtrlHandlerW(g_serviceName.c_str(), ServiceControlHandler);
    {
        const std::lock_guard<std::mutex> hold(g_statusLock);
        g_statusHandle = handle;
    }
    if (handle == nullptr || g_serviceMaintenance == nullptr)
        return;
    SetStatus(nullptr, nullptr);
    const qelwin::DWORD stopped = qelwin::SERVICE_STOPPED, running = qelwin::SERVICE_RUNNING;
    if (!g_serviceMaintenance->OnServiceStart(argc, argv)) {
        SetStatus(&stopped, g_serviceMaintenance->IsCallerBusy() ? &kCallerBusyExitCode : &kRefusedExitCode);
        return;
    }
    // A stop that came while the service started is not undone.
    if (SetStatus(&running, nullptr, true) == qelwin::SERVICE_RUNNING) {
        g_serviceMaintenance->ProcessServiceWorkerLoop();
        const qelwin::DWORD exitCode = 0;
        SetStatus(&stopped, &exitCode);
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
        // A caller has at most one run waiting: the worker started for this
        // request holds the caller's slot until its turn comes.
        if (StartsWorker() && !WorkFolder::TakeCallerSlot(caller, m_callerSlot)) {
            log.Error(L"MaintenanceService::OnStart: A run of the caller is waiting already; this request is refused. "
                      L"(uid: %u)",
                      static_cast<unsigned>(caller));
            m_callerBusy = true;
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

bool Maintenance::StartsWorker() const
{
    return m_operation == kOpRollback || m_operation == kOpUpdate || m_operation == kOpRefresh ||
           m_operation == kOpMsiUpdate;
}

void Maintenance::ProcessServiceWorkerLoop()
{
    if (!StartsWorker())
        return;
    try {
        WorkFolder::StartWithCallerSlot(m_callerSlot, [this] { StartWorker(false); });
    } catch (const IMException& e) {
        m_log.Error(L"ProcessServiceWorkerLoop: StartWorker failed. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                    e.GetErrorMessage().c_str());
    }
}

} // namespace QelMaintenance
