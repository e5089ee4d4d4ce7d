#include "maintenance/Maintenance.h"
#include "maintenance/IMException.h"
#include "maintenance/PipeServer.h"
#include "maintenance/Service.h"
#include "maintenance/TextFunctions.h"
#include "maintenance/TextTable.h"
#include "maintenance/WinRegistryKey.h"
#include "maintenance/WorkFolder.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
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
const wchar_t kSettingsKey[] = L"software\\Qel\\Qel Maintenance2";

// GUI messages.
constexpr int32_t kMessageText = 0;
constexpr int32_t kMessageUpdated = 1;
constexpr int32_t kMessageEnded = 2;
constexpr int32_t kMessageRunProgram = 3;
constexpr int32_t kMessageErrorDetail = 4;
constexpr int kUpdateFailedText = 2;
constexpr int kRollbackFailedText = 8;
constexpr int kDialogClosedByUpdate = 5;

uid_t UidOf(const Sid& sid)
{
    return sid.GetKind() == Sid::Kind::User ? static_cast<uid_t>(sid.GetId()) : 0;
}

void SleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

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
    // The installer's update has no folders, but its worker reports to the
    // loader like the others and waits for the same host program.
    if (m_operation == kOpMsiUpdate && args.Has(L"-lpid"))
        checked(L"-lpid", [&] { m_loaderProcess.Open(static_cast<uint32_t>(args.GetInt(L"-lpid"))); });
    if ((m_operation == kOpUpdate || m_operation == kOpMsiUpdate) && m_mode == kModeWorker && args.Has(L"-hpid"))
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
    case kOpMsiUpdate: {
        const bool withDialog = m_operation != kOpRefresh;
        std::optional<IMException> notStarted;
        try {
            if (withDialog) {
                InitDialogThread();
                WaitForDialogShown();
                m_dialog->SetLanguage(m_language);
            }
            StartIMService();
            if (withDialog)
                notStarted = ListenOnGuiPipe();
        } catch (const IMException& e) {
            m_log.Error(L"ProcessWorkerMode: StartIMService failed. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                        e.GetErrorMessage().c_str());
            // The dialog stays until the user has read it.
            if (m_dialog) {
                m_dialog->SetStatus(ProgressTexts().GetText(kUpdateFailedText, m_language));
                FinishDialog();
            }
            return -1;
        }
        if (withDialog)
            FinishDialog();
        if (m_workerFailed) {
            m_log.Error(L"ProcessLoaderMode: The worker did not finish the operation.");
            return -1;
        }
        // The update itself went as the dialog showed.
        if (notStarted) {
            m_log.Error(L"ProcessWorkerMode: StartIMService failed. (exCode: %d, exText: %ls)",
                        notStarted->GetErrorNumber(), notStarted->GetErrorMessage().c_str());
            return -1;
        }
        return 0;
    }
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
    // The service hands on the caller's slot: held while this run waits.
    WorkFolder::AdoptCallerSlot();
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
                                       // The wait for the host program and
                                       // the checks of what the caller names
                                       // come before the run is queued:
                                       // nothing of them holds the queue.
                                       if (m_operation == kOpUpdate) {
                                           WaitForHostProcessToClose();
                                           CheckHostUpdate();
                                       } else if (m_operation == kOpMsiUpdate) {
                                           CheckMsiPackage();
                                       }
                                       // One run at a time works in root's
                                       // staging and backup folders.
                                       WorkFolder::TakeRunTurn(L"ProcessWorkerMode", CallerUid() == 0);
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

std::wstring Maintenance::MakeGuiPipeName()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const std::wstring name =
        L"QelMaintenance_" + std::to_wstring(::getpid()) + L"_" + std::to_wstring(std::rand() % 10000);
    m_guiPipeName = kPipePrefix + name;
    return name;
}

int32_t Maintenance::GetEnvironment()
{
    if (m_environmentSet)
        return m_environment;
    m_environment = 0;
    try {
        WinRegistryKey settings;
        if (settings.KeyExists(kSettingsKey)) {
            settings.Open(kSettingsKey, false);
            const std::wstring program = GetModuleFilename();
            const struct {
                const wchar_t* name;
                int32_t environment;
            } names[] = {{L"product", 0}, {L"test", 1}, {L"development", 2}};
            for (const std::wstring& subkey : settings.GetSubKeyNames()) {
                WinRegistryKey environmentKey;
                environmentKey.Open(std::wstring(kSettingsKey) + L"\\" + subkey, false);
                if (environmentKey.GetStringValue(L"path") != program)
                    continue;
                for (const auto& name : names)
                    if (subkey == name.name)
                        m_environment = name.environment;
                break;
            }
        }
    } catch (const IMException&) {
        m_environment = 0;
    }
    m_environmentSet = true;
    return m_environment;
}

std::wstring Maintenance::GetServiceName()
{
    switch (GetEnvironment()) {
    case 1:
        return L"Qel Maintenance Service2 (test)";
    case 2:
        return L"Qel Maintenance Service2 (development)";
    default:
        return L"Qel Maintenance Service2";
    }
}

std::wstring Maintenance::GetSettingsKeyPath()
{
    switch (GetEnvironment()) {
    case 0:
        return std::wstring(kSettingsKey) + L"\\product";
    case 1:
        return std::wstring(kSettingsKey) + L"\\test";
    case 2:
        return std::wstring(kSettingsKey) + L"\\development";
    default:
        return std::wstring();
    }
}

void Maintenance::StartIMService()
{
    Arguments options = m_options;
    options.SetInt(L"-lpid", static_cast<int32_t>(::getpid()));
    const std::wstring pipe = MakeGuiPipeName();
    if (m_operation == kOpRollback || m_operation == kOpUpdate || m_operation == kOpMsiUpdate)
        options[L"-guiPipe"] = pipe;
    WinProcess self;
    self.OpenCurrentProcess();
    options[L"-usid"] = self.GetOwner().ToString();
    m_log.Info(L"StartIMService: Arguments for service prepared. (cmdline: %ls)", options.ToCommandLine().c_str());
    Service service;
    service.Open(GetServiceName(), false);
    service.Start(options.GetAll());
}

void Maintenance::InitDialogThread()
{
    m_dialogShown = false;
    m_dialog = std::make_unique<Dialog>(&m_dialogShown);
    try {
        Dialog* dialog = m_dialog.get();
        m_dialogThread = std::thread([dialog] { dialog->DoModal(); });
    } catch (const std::system_error&) {
        m_dialog.reset();
        m_log.Error(L"InitDialogThread: Thread creation failed");
        ThrowIMException(110);
    }
}

void Maintenance::WaitForDialogShown()
{
    while (!m_dialogShown)
        SleepMilliseconds(500);
}

void Maintenance::FinishDialog()
{
    if (!m_dialog)
        return;
    m_dialog->EnableOk();
    if (m_dialogThread.joinable())
        m_dialogThread.join();
    m_dialog.reset();
}

std::optional<IMException> Maintenance::ListenOnGuiPipe(int bindMilliseconds)
{
    std::optional<IMException> notStarted;
    Dialog& dialog = *m_dialog;
    // Failed until the worker says otherwise: message 1 after an update,
    // message 2 after a rollback whose last status was not its failure.
    m_workerFailed = true;
    const std::wstring rollbackFailed = ProgressTexts().GetText(kRollbackFailedText, m_language);
    std::wstring lastStatus;
    PipeServer server;
    // Only the worker, which runs as root, may report here.
    server.Create(m_guiPipeName, Pipe::ReadMode, 0);
    server.Bind(bindMilliseconds);
    for (bool listening = true; listening;) {
        // Seen closed before the read: an empty read then means the worker
        // has gone and everything it sent was taken.
        const bool closed = server.IsClosed();
        PipeMessage message;
        if (!server.Read(message)) {
            if (closed)
                break;
        } else {
            m_log.Info(L"ListenOnGuiPipe: Message received. (Id: %d, Msg: %ls)", message.id, message.msg.c_str());
            switch (message.id) {
            case kMessageText:
                dialog.SetStatus(message.msg);
                lastStatus = message.msg;
                break;
            case kMessageUpdated:
                dialog.End(kDialogClosedByUpdate);
                m_workerFailed = m_operation == kOpRollback;
                listening = false;
                break;
            case kMessageEnded:
                m_workerFailed = m_operation != kOpRollback || lastStatus == rollbackFailed;
                listening = false;
                break;
            case kMessageRunProgram:
                try {
                    StartProgramOfMessage(message.msg);
                } catch (const IMException& e) {
                    if (!notStarted)
                        notStarted = e;
                }
                break;
            case kMessageErrorDetail:
                dialog.SetErrorDetail(message.msg);
                break;
            default:
                m_log.Warning(L"ListenOnGuiPipe: Unknown message ignored. (Id: %d)", message.id);
                break;
            }
        }
        if (listening)
            SleepMilliseconds(200);
    }
    server.Close();
    server.WaitForWorkers();
    return notStarted;
}

// The worker names a program of the updated product: only a file inside
// this run's program folder is started, as this loader's user.
void Maintenance::StartProgramOfMessage(const std::wstring& path)
{
    const std::wstring folder = m_programFolder.GetFullPath();
    const bool inside = !m_programFolder.GetName().empty() && path.size() > folder.size() &&
                        path.compare(0, folder.size(), folder) == 0 && path.find(L"/../") == std::wstring::npos &&
                        path.compare(path.size() - 3, 3, L"/..") != 0;
    if (!inside) {
        m_log.Error(L"ListenOnGuiPipe: Program outside the program folder not started. (path: %ls)", path.c_str());
        return;
    }
    WinProcess program;
    program.Start(path, std::vector<std::wstring>(), std::wstring(), false);
}

void Maintenance::ConnectGuiPipe()
{
    // The loader's user created the pipe; a pipe of anyone else is not it.
    if (!m_loaderProcess.IsOpen()) {
        m_log.Error(L"ConnectGuiPipe: Loader process is not known.");
        ThrowIMException(149);
    }
    m_guiPipe.Connect(m_guiPipeName, Pipe::WriteMode, UidOf(m_loaderProcess.GetOwner()));
}

void Maintenance::CloseGuiPipe()
{
    m_guiPipe.Close();
}

void Maintenance::SendGuiMessage(uint32_t id, const std::wstring& text)
{
    PipeMessage message;
    message.id = static_cast<int32_t>(id);
    message.msg = text;
    m_guiPipe.WriteSynch(message);
    // The loader polls every 200 ms and takes one message a turn.
    SleepMilliseconds(300);
}

void Maintenance::SendGuiText(uint32_t textId)
{
    SendGuiMessage(kMessageText, ProgressTexts().GetText(static_cast<int32_t>(textId), m_language));
}

} // namespace QelMaintenance
