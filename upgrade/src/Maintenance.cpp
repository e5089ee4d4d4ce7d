#include "upgrade/UpgradeApi.h"

#include <unistd.h>

#include <common/QelHelpers.h>
#include <platform/DetachedProcess.h>
#include <platform/Registry.h>
#include <platform/WinErrorExtra.h>
#include <platform/TextConv.h>

#include "UpgradeState.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeSettings.h"

using namespace qelwin;

namespace {

std::string Narrow(const std::wstring& text)
{
    return WideToUtf8Lossy(text);
}

const wchar_t* Shown(const wchar_t* text)
{
    return text ? text : L"(null)";
}

const wchar_t* EnvironmentWord(int32_t environment)
{
    switch (environment) {
    case 0: return L"product";
    case 1: return L"test";
    case 2: return L"development";
    default: return L"";
    }
}

// The registered maintenance program's path: instances 99 down to 2, then
// the plain one; empty when none is registered. The program may be started
// elevated, so its keys are read only from a machine file root alone
// writes; a file that others may write ends the search.
std::string MaintenanceProgram(int32_t environment)
{
    std::wstring tried;
    HKEY key = nullptr;
    for (int instance = 99; instance >= 1 && !key; --instance) {
        tried = L"software\\Qel\\Qel Maintenance" + (instance >= 2 ? std::to_wstring(instance) : std::wstring()) +
                L"\\" + EnvironmentWord(environment);
        const LONG rc = RegOpenRootWrittenMachineKeyA(Narrow(tried).c_str(), KEY_READ, &key);
        if (rc != ERROR_SUCCESS) {
            key = nullptr;
            if (rc != ERROR_FILE_NOT_FOUND)
                WriteLog(QELUPGR_LOG_DEBUG, L"RegOpenKeyEx Error: %d Could not find  '%ls'", static_cast<int>(rc),
                         tried.c_str());
            if (rc == ERROR_ACCESS_DENIED)
                break;
        }
    }
    if (!key) {
        WriteLog(QELUPGR_LOG_ERROR, L"RegOpenKeyEx Could not find any Qel Maintenenace instance (last attempt: '%ls').",
                 tried.c_str());
        return std::string();
    }
    std::string path;
    const LONG rc = ReadSettingText(key, "path", path);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        WriteLog(QELUPGR_LOG_ERROR, L"RegQueryValueEx: Error %d Could not get registry value: %ls",
                 static_cast<int>(rc), L"path");
        return std::string();
    }
    return path;
}

// msiParameters as the program reads them: Base64 of its UTF-16LE bytes.
std::string Utf16Base64(const wchar_t* text)
{
    const std::string bytes = WideToUtf16LeBytes(text);
    if (bytes.empty())
        return std::string();
    char* encoded = qel_base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<long>(bytes.size()), 0, nullptr);
    std::string result = encoded ? encoded : "";
    free(encoded);
    return result;
}

} // namespace

int32_t CallQelMaintenance(int32_t environment, const wchar_t* operation, const wchar_t* programFolder,
                           const wchar_t* downloadFolder, const wchar_t* msi, const wchar_t* msiMethod,
                           const wchar_t* msiParameters, int32_t msiTimeout)
{
    WriteLog(QELUPGR_LOG_DEBUG,
             L"CallQelMaintenance: env=%d op='%ls' pp='%ls' dp='%ls' msi='%ls' msimethod='%ls' msipar='%ls' "
             L"msitimeout=%d",
             environment, Shown(operation), Shown(programFolder), Shown(downloadFolder), Shown(msi), Shown(msiMethod),
             Shown(msiParameters), msiTimeout);
    const std::string program = MaintenanceProgram(environment);
    if (program.empty())
        return QELUPGR_ERR_START;
    std::vector<std::string> argv = {program, "-op", Narrow(operation ? operation : L""), "-mode", "loader"};
    if (programFolder)
        argv.insert(argv.end(), {"-pp", Narrow(programFolder)});
    if (downloadFolder)
        argv.insert(argv.end(), {"-dp", Narrow(downloadFolder)});
    if (msi)
        argv.insert(argv.end(), {"-msi", Narrow(msi)});
    if (msiMethod)
        argv.insert(argv.end(), {"-msimethod", Narrow(msiMethod)});
    if (msiParameters) {
        const std::string encoded = Utf16Base64(msiParameters);
        if (!encoded.empty())
            argv.insert(argv.end(), {"-msipar", encoded});
    }
    if (msiTimeout > 0)
        argv.insert(argv.end(), {"-msitimeout", std::to_string(msiTimeout)});
    argv.insert(argv.end(), {"-lang", std::to_string(static_cast<int>(State().config.getLang())), "-env",
                             std::to_string(environment), "-hpid", std::to_string(::getpid())});
    std::wstring shown;
    for (size_t i = 1; i < argv.size(); ++i)
        shown += (i > 1 ? L" " : L"") + Utf8ToWideLossy(argv[i]);
    WriteLog(QELUPGR_LOG_DEBUG, L"CallQelMaintenance: ShellExecute file='%ls' par='%ls'",
             Utf8ToWideLossy(program).c_str(), shown.c_str());
    const bool started = StartDetachedProcess(argv);
    WriteLog(QELUPGR_LOG_DEBUG, L"CallQelMaintenance: ShellExecute BOOL res='%d'", started ? 1 : 0);
    if (!started) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_DoUpdateUsingIM: Chyba pro spousteni aktualizačního procesu");
        return QELUPGR_ERR_START;
    }
    return QELUPGR_TERMINATE_APP;
}

extern "C" int32_t QELUPGR_DoUpdateUsingIM(int32_t environment)
{
    const Config& config = State().config;
    return CallQelMaintenance(environment, L"update", config.getProgramPathP(), config.getDownloadPathP(), nullptr,
                              nullptr, nullptr, -1);
}

extern "C" int32_t QELUPGR_RunExternalInstallerUsingIM(int32_t environment, const wchar_t* msi,
                                                       const wchar_t* msiMethod, const wchar_t* msiParameters,
                                                       int32_t msiTimeout)
{
    return CallQelMaintenance(environment, L"msiupdate", nullptr, nullptr, msi, msiMethod, msiParameters, msiTimeout);
}
