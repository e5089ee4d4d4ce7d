// The program's own installation: its settings subkey with its path, the
// maintenance service that ordinary users may start, and the Run value that
// refreshes each user's browser-agent keys at logon.
#include "maintenance/IMException.h"
#include "maintenance/Maintenance.h"
#include "maintenance/Permissions.h"
#include "maintenance/Service.h"
#include "maintenance/TextFunctions.h"
#include "maintenance/WinRegistryKey.h"

namespace QelMaintenance {
namespace {

const wchar_t kRunKey[] = L"software\\microsoft\\windows\\currentversion\\run";

std::wstring RunValueName(const std::wstring& serviceName)
{
    return serviceName + L" - Qel PKIService Registry";
}

} // namespace

void Maintenance::Install()
{
    if (!m_environmentSet) {
        m_environment = 0;
        m_environmentSet = true;
    }
    const std::wstring program = GetModuleFilename();
    const std::wstring settings = GetSettingsKeyPath();
    WinRegistryKey key;
    if (!key.KeyExists(settings))
        key.CreateKey(settings);
    key.Open(settings, true);
    key.SetStringValue(L"path", program);
    key.Close();

    Service service;
    service.Install(GetServiceName(), program, L"-mode service");
    Permissions dacl = service.GetPermissions();
    if (!dacl.AddAllowedAce(Sid::Users(), kServiceUserAccess)) {
        m_log.Error(L"AddAllowedAce: AddAllowedAce failed. (lastError: %d)", 0);
        ThrowIMException(129);
    }
    if (!service.IsOpened()) {
        m_log.Error(L"SetPermissions: Service is not opened. (serviceName: %ls, executablePath: %ls)",
                    service.GetName().c_str(), service.GetExecutablePath().c_str());
        ThrowIMException(105);
    }
    dacl.SavePermissionsToService(service.GetHandle());

    if (m_setupAgentRegistry) {
        WinRegistryKey run;
        if (!run.KeyExists(kRunKey))
            run.CreateKey(kRunKey);
        run.Open(kRunKey, true);
        run.SetStringValue(RunValueName(GetServiceName()),
                           L"\"" + program + L"\" -mode loader -op refreshQelPKIServiceRegistryKeys");
    }
}

void Maintenance::Uninstall()
{
    const std::wstring settings = GetSettingsKeyPath();
    WinRegistryKey key;
    if (!settings.empty() && key.KeyExists(settings))
        key.DeleteKey(settings);

    Service service;
    service.Open(GetServiceName(), true);
    service.UnInstall();

    if (m_setupAgentRegistry) {
        WinRegistryKey run;
        run.Open(kRunKey, true);
        run.DeleteValue(RunValueName(GetServiceName()));
    }
}

} // namespace QelMaintenance
