#include "maintenance/Service.h"
#include "maintenance/File.h"
#include "maintenance/IMException.h"

#include <platform/LastError.h>

namespace QelMaintenance {
namespace {

using namespace qelwin;

int ServiceLastError()
{
    return static_cast<int>(GetLastError());
}

} // namespace

Service::Service() : m_log(L"Service") {}

Service::~Service()
{
    CloseHandles();
}

void Service::CloseHandles()
{
    if (m_service != nullptr)
        CloseServiceHandle(m_service);
    if (m_manager != nullptr)
        CloseServiceHandle(m_manager);
    m_service = nullptr;
    m_manager = nullptr;
    m_opened = false;
}

void Service::RequireOpened(const wchar_t* operation) const
{
    if (!m_opened) {
        m_log.Error(L"%ls: Service is not opened. (serviceName: %ls, executablePath: %ls)", operation, m_name.c_str(),
                    m_executablePath.c_str());
        ThrowIMException(105);
    }
}

void Service::Open(const std::wstring& name, bool fullAccess)
{
    CloseHandles();
    m_name = name;
    m_manager = OpenSCManagerW(nullptr, nullptr,
                               fullAccess ? SC_MANAGER_ALL_ACCESS
                                          : READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_CONNECT);
    if (m_manager == nullptr) {
        m_log.Error(L"Open: OpenSCManager failed (lastError: %d)", ServiceLastError());
        ThrowIMException(107, L"OpenScManager failed");
    }
    m_service = OpenServiceW(m_manager, name.c_str(),
                             fullAccess ? SERVICE_ALL_ACCESS : SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS);
    if (m_service == nullptr) {
        m_log.Error(L"Open: OpenService failed (lastError: %d)", ServiceLastError());
        CloseHandles();
        ThrowIMException(107, L"OpenService failed");
    }
    m_opened = true;
    m_log.Info(L"Open: Service successfully opened. (serviceName: %ls)", name.c_str());
}

void Service::Install(const std::wstring& name, const std::wstring& executablePath, const std::wstring& arguments)
{
    m_name = name;
    File executable;
    executable.SetFromPath(executablePath);
    if (!executable.Exists()) {
        m_log.Error(L"Install: Executable was not found (executablePath: %ls)", executablePath.c_str());
        ThrowIMException(103, L"Requested executable file not found.");
    }
    m_executablePath = executablePath;
    std::wstring commandLine = L"\"" + executablePath + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    CloseHandles();
    m_manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (m_manager == nullptr) {
        m_log.Error(L"Install: OpenSCManager failed (lastError: %d)", ServiceLastError());
        ThrowIMException(104, L"OpenScManager failed");
    }
    m_service = CreateServiceW(m_manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                               SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    if (m_service == nullptr) {
        m_log.Error(L"Install: CreateService failed (lastError: %d)", ServiceLastError());
        CloseHandles();
        ThrowIMException(104, L"CreateService failed");
    }
    m_opened = true;
    m_log.Info(L"Install: Service successfully installed. (serviceName: %ls, executablePath: %ls)", name.c_str(),
               executablePath.c_str());
}

void Service::Start(const std::vector<std::wstring>& arguments)
{
    RequireOpened(L"Start");
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : arguments)
        argv.push_back(argument.c_str());
    if (!StartServiceW(m_service, static_cast<DWORD>(argv.size()), argv.data())) {
        m_log.Error(L"Start: Service start failed. (lastError: %d)", ServiceLastError());
        ThrowIMException(106);
    }
    m_log.Info(L"Start: Service start successfully invoked. (serviceName: %ls, executablePath: %ls)", m_name.c_str(),
               m_executablePath.c_str());
}

void Service::UnInstall()
{
    RequireOpened(L"UnInstall");
    if (!DeleteService(m_service)) {
        m_log.Error(L"UnInstall: Service uninstall failed. (lastError: %d)", ServiceLastError());
        ThrowIMException(108);
    }
    CloseHandles();
    m_log.Info(L"UnInstall: Service uninstalled. (serviceName: %ls)", m_name.c_str());
}

Permissions Service::GetPermissions() const
{
    RequireOpened(L"GetPermissions");
    Permissions permissions;
    permissions.LoadPermissionsFromService(m_service);
    return permissions;
}

} // namespace QelMaintenance
