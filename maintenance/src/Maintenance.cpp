#include "maintenance/Maintenance.h"
#include "maintenance/IMException.h"
#include "maintenance/TextFunctions.h"

#include <unistd.h>

namespace QelMaintenance {
namespace {

struct Keyword {
    const wchar_t* text;
    uint32_t code;
};

const Keyword kOperations[] = {
    {L"rollback", kOpRollback}, {L"update", kOpUpdate},       {L"refreshQelPKIServiceRegistryKeys", kOpRefresh},
    {L"install", kOpInstall},   {L"uninstall", kOpUninstall}, {L"msiupdate", kOpMsiUpdate},
};

const wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";

} // namespace

Maintenance::Maintenance(const Arguments& options) : m_log(L"Maintenance"), m_options(options)
{
    Reset();
}

void Maintenance::Reset()
{
    m_programFolder.Clear();
    m_dataFolder.Clear();
    m_imDataFolder.Clear();
    m_language = 0;
    m_hostProcessId = 0;
    m_operation = kOpNone;
    m_environmentSet = false;
    m_environment = 0;
    m_setupAgentRegistry = false;
    m_msiTimeout = -1;
}

void Maintenance::ParseArguments()
{
    const Arguments& args = m_options;
    if (!args.Has(L"-op")) {
        m_log.Error(L"ParseArguments: Argument -op is not set.");
        ThrowIMException(137);
    }
    if (args.Has(L"-lang"))
        m_language = args.GetInt(L"-lang");
    if (args.Has(L"-guiPipe"))
        m_guiPipeName = kPipePrefix + args.GetString(L"-guiPipe");

    const std::wstring op = args.GetString(L"-op");
    m_operation = kOpNone;
    for (const Keyword& keyword : kOperations)
        if (op == keyword.text)
            m_operation = keyword.code;
    if (m_operation == kOpNone) {
        m_log.Error(L"ParseArguments: Argument -op contains unknown value (op: %ls).", op.c_str());
        ThrowIMException(137);
    }

    const auto checked = [this](const wchar_t* option, const auto& read) {
        try {
            read();
        } catch (const IMException& e) {
            m_log.Error(L"ParseArguments: Argument %ls value error (exCode: %d, exText: %ls).", option,
                        e.GetErrorNumber(), e.GetErrorMessage().c_str());
            ThrowIMException(137);
        }
    };
    if (args.Has(L"-env"))
        checked(L"-env", [&] {
            m_environment = args.GetInt(L"-env");
            m_environmentSet = true;
        });
    if (m_operation == kOpRefresh && args.Has(L"-usid"))
        checked(L"-usid", [&] { m_userSid = SidFromString(args.GetString(L"-usid")); });
    m_setupAgentRegistry = args.Has(L"-setupQelPKIServiceRegistry");

    if (m_operation == kOpRollback || m_operation == kOpUpdate) {
        // The notifier only checks the command line: it needs no folders.
        const bool foldersRequired = m_mode != kModeNotifier;
        if (foldersRequired && !args.Has(L"-pp")) {
            m_log.Error(L"ParseArguments: Argument -pp is not set.");
            ThrowIMException(137);
        }
        if (foldersRequired && !args.Has(L"-dp")) {
            m_log.Error(L"ParseArguments: Argument -dp is not set.");
            ThrowIMException(137);
        }
        if (args.Has(L"-lpid"))
            checked(L"-lpid", [&] { m_loaderProcess.Open(static_cast<uint32_t>(args.GetInt(L"-lpid"))); });
        if (args.Has(L"-pp"))
            checked(L"-pp", [&] { m_programFolder.SetFromPath(args.GetString(L"-pp")); });
        if (args.Has(L"-dp"))
            checked(L"-dp", [&] { m_dataFolder.SetFromPath(args.GetString(L"-dp")); });
        if (args.Has(L"-imdp"))
            checked(L"-imdp", [&] { m_imDataFolder.SetFromPath(args.GetString(L"-imdp")); });
    }
    if (m_operation == kOpUpdate && m_mode == kModeWorker && args.Has(L"-hpid"))
        m_hostProcessId = static_cast<uint32_t>(args.GetInt(L"-hpid"));

    if (m_operation == kOpMsiUpdate) {
        if (!args.Has(L"-msi")) {
            m_log.Error(L"ParseArguments: Argument -msi is not set.");
            ThrowIMException(137);
        }
        m_msiPath = args.GetString(L"-msi");
        if (!args.Has(L"-msimethod"))
            m_log.Warning(L"ParseArguments: Argument -msimethod is not set.");
        m_msiMethod = args.GetString(L"-msimethod");
        if (!args.Has(L"-msipar"))
            m_log.Warning(L"ParseArguments: Argument -msipar is not set.");
        m_msiParameters = args.GetBase64String(L"-msipar");
        m_msiTimeout = -1;
        if (args.Has(L"-msitimeout"))
            m_msiTimeout = args.GetInt(L"-msitimeout");
    }
}

int Maintenance::ProcessLoaderMode()
{
    switch (m_operation) {
    case kOpRollback:
    case kOpUpdate:
    case kOpRefresh:
    case kOpMsiUpdate:
        try {
            const bool withDialog = m_operation != kOpRefresh;
            if (withDialog)
                InitDialogThread();
            StartIMService();
            if (withDialog)
                ListenOnGuiPipe();
        } catch (const IMException& e) {
            m_log.Error(L"ProcessWorkerMode: StartIMService failed. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                        e.GetErrorMessage().c_str());
            return -1;
        }
        return 0;
    case kOpInstall:
    case kOpUninstall:
        try {
            StartWorker(true);
        } catch (const IMException& e) {
            m_log.Error(L"ProcessWorkerMode: StartWorker failed. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                        e.GetErrorMessage().c_str());
            return -1;
        }
        return 0;
    default:
        return 0;
    }
}

void Maintenance::StartWorker(bool addOwnPid)
{
    Arguments options = m_options;
    options[L"-mode"] = L"worker";
    if (addOwnPid)
        options.SetInt(L"-lpid", static_cast<int32_t>(::getpid()));
    const std::wstring program = GetModuleFilename();
    WinProcess worker;
    worker.Start(program, options.GetAll(), GetModuleFolder(program), true);
}

int Maintenance::ProcessWorkerMode()
{
    const auto attempt = [this](const wchar_t* failure, const auto& work) {
        try {
            work();
            return 0;
        } catch (const IMException& e) {
            m_log.Error(failure, e.GetErrorNumber(), e.GetErrorMessage().c_str());
            return -1;
        }
    };
    switch (m_operation) {
    case kOpRefresh:
        return attempt(L"ProcessWorkerMode: RefreshQelPKIServiceRegistryKeys failed. (exCode: %d, exText: %ls)", [&] {
            RefreshQelPKIServiceRegistryKeys();
            m_log.Info(L"ProcessWorkerMode: QelPKIServiceRegistryKeys refreshed.");
        });
    case kOpInstall:
        return attempt(L"ProcessWorkerMode: Install failed. (exCode: %d, exText: %ls)", [&] {
            Install();
            m_log.Info(L"ProcessWorkerMode: Qel Maintenance2 installed.");
        });
    case kOpUninstall:
        return attempt(L"ProcessWorkerMode: Uninstall failed. (exCode: %d, exText: %ls)", [&] {
            Uninstall();
            m_log.Info(L"ProcessWorkerMode: Qel Maintenance uninstalled.");
        });
    case kOpRollback:
    case kOpUpdate:
    case kOpMsiUpdate: {
        if (m_guiPipeName.empty()) {
            m_log.Error(L"ProcessWorkerMode: GUI pipe not set.");
            ThrowIMException(137);
        }
        ConnectGuiPipe();
        const bool rollback = m_operation == kOpRollback;
        const int result = attempt(rollback ? L"ProcessWorkerMode: Rollback failed. (exCode: %d, exText: %ls)"
                                            : L"ProcessWorkerMode: Update failed. (exCode: %d, exText: %ls)",
                                   [&] {
                                       if (rollback) {
                                           RunRollback();
                                           RemoveBackup();
                                           m_log.Info(L"ProcessWorkerMode: Rollback successfully done");
                                       } else if (m_operation == kOpMsiUpdate) {
                                           DoMsiUpdate();
                                       } else {
                                           DoHostUpdate();
                                       }
                                   });
        if (result != 0 && rollback)
            SendGuiText(8);
        SendGuiMessage(result == 0 && !rollback ? 1 : 2, std::wstring());
        CloseGuiPipe();
        return result;
    }
    default:
        return 0;
    }
}

void Maintenance::NotBuiltYet(const wchar_t* operation, int32_t errorNumber) const
{
    m_log.Error(L"%ls: not available in this build.", operation);
    ThrowIMException(errorNumber);
}

// The dialog, the GUI pipe, the service and the update operations come
// with the program's next parts; until then each fails where the program
// reports that step's failure.
void Maintenance::StartIMService()
{
    NotBuiltYet(L"StartIMService", 107);
}

int Maintenance::ProcessServiceMode()
{
    m_log.Error(L"ProcessServiceMode: not available in this build.");
    return -1;
}

void Maintenance::InitDialogThread()
{
    NotBuiltYet(L"InitDialogThread", 110);
}

void Maintenance::ListenOnGuiPipe()
{
    NotBuiltYet(L"ListenOnGuiPipe", 150);
}

void Maintenance::ConnectGuiPipe()
{
    NotBuiltYet(L"ConnectGuiPipe", 149);
}

void Maintenance::CloseGuiPipe() {}

void Maintenance::SendGuiMessage(uint32_t, const std::wstring&) {}

void Maintenance::SendGuiText(uint32_t) {}

void Maintenance::RunRollback()
{
    NotBuiltYet(L"RunRollback", 140);
}

void Maintenance::RemoveBackup()
{
    NotBuiltYet(L"RemoveBackup", 133);
}

void Maintenance::DoHostUpdate()
{
    NotBuiltYet(L"DoHostUpdate", 140);
}

void Maintenance::DoMsiUpdate()
{
    NotBuiltYet(L"DoMsiUpdate", 144);
}

void Maintenance::RefreshQelPKIServiceRegistryKeys()
{
    NotBuiltYet(L"RefreshQelPKIServiceRegistryKeys", 118);
}

void Maintenance::Install()
{
    NotBuiltYet(L"Install", 104);
}

void Maintenance::Uninstall()
{
    NotBuiltYet(L"Uninstall", 108);
}

} // namespace QelMaintenance
