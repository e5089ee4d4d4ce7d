// The maintenance program's state for one run: the options of its command
// line, its folders, the operation and the mode, and the operations of the
// loader, worker and notifier modes.
#pragma once

#include "maintenance/Arguments.h"
#include "maintenance/Dialog.h"
#include "maintenance/Directory.h"
#include "maintenance/IMException.h"
#include "maintenance/Logger.h"
#include "maintenance/PipeClient.h"
#include "maintenance/Sid.h"
#include "maintenance/WinProcess.h"

#include <platform/FileLock.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace QelMaintenance {

class CallerFolder;
class ConfigFile;

enum Operation : uint32_t {
    kOpNone = 0,
    kOpRollback = 1,
    kOpUpdate = 2,
    kOpRefresh = 3,
    kOpInstall = 4,
    kOpUninstall = 5,
    kOpMsiUpdate = 6,
};

enum Mode : uint32_t {
    kModeLoader = 0,
    kModeService = 1,
    kModeWorker = 2,
    kModeNotifier = 3,
};

class Maintenance {
public:
    explicit Maintenance(const Arguments& options);
    Maintenance(const Maintenance&) = delete;
    Maintenance& operator=(const Maintenance&) = delete;

    // Every field with a default back to it; the folders cleared.
    void Reset();
    // Reads the options of the stored command line (137, 101, 102 as the
    // checks fail).
    void ParseArguments();
    int ProcessLoaderMode();
    int ProcessWorkerMode();
    // Starts this program as an elevated worker with the stored options
    // (and -lpid of this process when `addOwnPid`); does not wait. 111 when
    // it cannot be started.
    void StartWorker(bool addOwnPid);

    // Starts the program's service with the options, -lpid, -usid and a
    // new -guiPipe as its start parameters (107, 105, 106, 110, 113).
    void StartIMService();
    // "QelMaintenance_<pid>_<random>", also stored as the GUI pipe name.
    std::wstring MakeGuiPipeName();
    // The environment: -env, else the settings subkey whose "path" is this
    // program, else 0.
    int32_t GetEnvironment();
    std::wstring GetServiceName();
    std::wstring GetSettingsKeyPath();
    // Service mode: takes one start request from the service control
    // manager and starts the worker for it; 0.
    int ProcessServiceMode();
    // The request's options (the service's name first), for the user who
    // asked the service control manager: -usid becomes that user, and a user
    // other than root may name only an installed product's folder in -pp.
    // False when refused.
    // A request of a caller whose earlier run still waits is refused too
    // (IsCallerBusy).
    bool OnServiceStart(uint32_t argc, wchar_t** argv);
    bool IsCallerBusy() const { return m_callerBusy; }
    void ProcessServiceWorkerLoop();

    // The loader's progress dialog on a thread of its own (110), and its
    // end: OK enabled, then the wait for the user.
    void InitDialogThread();
    void WaitForDialogShown();
    void FinishDialog();
    Dialog* GetDialog() { return m_dialog.get(); }
    // The loader's side of the GUI pipe: creates it, waits for the worker
    // (at most `bindMilliseconds`) and relays its messages into the dialog
    // until the final one or the worker's end. 147, 148 as the pipe fails.
    // A program the worker names that cannot be started (111) stops
    // nothing: its error is given back once the worker has ended.
    std::optional<IMException> ListenOnGuiPipe(int bindMilliseconds = kBindMilliseconds);
    // The worker's side: connects to the loader's pipe (149), sends one
    // message or the status text of a number in the run's language.
    void ConnectGuiPipe();
    void CloseGuiPipe();
    void SendGuiMessage(uint32_t id, const std::wstring& text);
    void SendGuiText(uint32_t textId);

    static constexpr int kBindMilliseconds = 60000;

    // The update from the staged package in <data>/update: checked against
    // its signed manifest, with a backup of the program folder that a
    // failure after the first change restores.
    void DoHostUpdate();
    // The wait (bounded) for the host program of -hpid, which may be the
    // caller's own: it comes before the run is queued (139, 137).
    void WaitForHostProcessToClose();
    // The command of the RunOnce value that rolls this run back after a
    // restart; refused when the folders cannot be named in it.
    std::wstring RollbackCommand();
    // Refused (153) while the program folder's backup folder holds a
    // complete backup of another run's, which stays whole; what a run left
    // of one without its complete mark is removed.
    void RefusePendingBackup();
    // The backup of the program folder (into an empty backup folder) and
    // the RunOnce value `command`.
    void CreateBackup(const std::wstring& command);
    // Restores the program folder from its backup; the pre-upgrade actions
    // rolled back are those of `runsManifest` (the manifest of the run that
    // fails), else of the manifest in the data folder.
    void RunRollback(const ConfigFile* runsManifest = nullptr);
    // The backup gone; a RunOnce value already gone counts as removed.
    void RemoveBackup();
    // Root's own folder (ending with "/") of this program folder's backups
    // (WorkFolder), made when `create` is set; "" when it does not exist.
    // It is held open and named by its descriptor (153 when it is not
    // root's alone).
    std::wstring GetBackupRoot(bool create);
    // One folder level of the package (relative path with "/" after each
    // part) of a copy kind: 1 program files, 2 system files, 3 system COM
    // servers, 4 setup programs.
    void CopyNewFiles(const std::wstring& relative, int kind, const ConfigFile& manifest);
    // "regsvr32 /s" (the program beside this one) on a COM server copied
    // into the system folder, waited for; its failure is logged.
    void RegisterComServer(const std::wstring& path);
    // Every "{__INSTALL_PATH__}" replaced by the program folder.
    std::wstring ReplaceInstallPath(const std::wstring& text) const;

    // The update by a signed installer package (-msi): a copy of it and
    // its signature in root's own folder is checked and given to the
    // installer program of the machine settings (144).
    void DoMsiUpdate();
    // The browser agent's registration for the user of -usid: the machine's
    // native-messaging keys copied into the user's hive, their manifests
    // into the user's Chromium and Firefox folders (written as that user),
    // the trusted sites and the zone's flags.
    void RefreshQelPKIServiceRegistryKeys();
    // The settings subkey with this program's path, the service (started
    // by users too) and, with -setupQelPKIServiceRegistry, the Run value of
    // the agent's refresh; Uninstall removes them.
    void Install();
    void Uninstall();

    void SetMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetMode() const { return m_mode; }
    uint32_t GetOperation() const { return m_operation; }
    int32_t GetLanguage() const { return m_language; }
    int32_t GetEnvironment() const { return m_environment; }
    bool IsEnvironmentSet() const { return m_environmentSet; }
    uint32_t GetHostProcessId() const { return m_hostProcessId; }
    const std::wstring& GetGuiPipeName() const { return m_guiPipeName; }
    const Sid& GetUserSid() const { return m_userSid; }
    bool GetSetupAgentRegistry() const { return m_setupAgentRegistry; }
    const Directory& GetProgramFolder() const { return m_programFolder; }
    const Directory& GetDataFolder() const { return m_dataFolder; }
    Directory& ProgramFolder() { return m_programFolder; }
    Directory& DataFolder() { return m_dataFolder; }
    std::vector<std::wstring>& DeleteList() { return m_deleteList; }
    const Arguments& GetOptions() const { return m_options; }
    const std::wstring& GetMsiPath() const { return m_msiPath; }
    const std::wstring& GetMsiMethod() const { return m_msiMethod; }
    const std::wstring& GetMsiParameters() const { return m_msiParameters; }
    int32_t GetMsiTimeout() const { return m_msiTimeout; }

private:
    std::wstring RollbackValueName();
    // The program folder without its trailing slash.
    std::string ProgramFolderPath() const;
    // An empty folder of root's own for the copy of a package that is
    // checked and then installed (140).
    void MakeStagingFolder();
    // The manifest (bounded, verified and loaded into `manifest`), then
    // only the files it names, each and all bounded (140, 141, 142, 131),
    // all read as the caller from below its data folder (CallerFile). With
    // `copy` false they are only checked (no lock is needed for that).
    void StagePackage(ConfigFile& manifest, bool copy);
    // The check of StagePackage before the run is queued; its failure is
    // reported as the update's.
    void CheckHostUpdate();
    // The wait for the host program, then the installer package and its
    // signature (signer and chain) checked before the run is queued, as
    // the caller names them (131, 144).
    void CheckMsiPackage();
    // The uid of the user who asked (-usid), 0 for root.
    uid_t CallerUid() const;
    // The data folder, opened as the caller and never through a link (140).
    void OpenDataFolder(CallerFolder& folder) const;
    // The caller's signed manifest below its data folder, read as `user`.
    bool LoadCallersManifest(ConfigFile& manifest, const CallerFolder& data, uid_t user) const;
    // For a caller who is not root: only the entries of the delete list
    // that the manifest names too (its "DeleteFile" actions, the program
    // files its copy replaces); the others are logged and stay.
    void KeepSignedDeletions(const ConfigFile& manifest, std::vector<std::wstring>& folders);
    // The mark of a backup whose update began changing the program folder.
    void MarkBackupChanging();
    // <data>/update, as `user` and when it is that user's own; it stays
    // (logged) when it cannot be removed.
    void RemoveUpdateFolder(uid_t user);
    // A user's, removed by a process of that user's (its failure is logged).
    void RemoveUsersUpdateFolder(uid_t user);
    // The user as whom a rollback reads and changes the data folder: the
    // caller; for root, the user whose update the backup (of `backupRoot`)
    // records, or root when it records root or none (an older version's)
    // and the folder is root's own all the way; else the rollback is
    // refused (140) before anything changes.
    uid_t DataFolderUser(const std::wstring& backupRoot);
    // The uid the backup records (written before its complete mark).
    std::optional<uid_t> RecordedCaller(const std::wstring& backupRoot);
    void RemoveStagedPackage();
    void RunAndWait(const std::wstring& path, const std::wstring& arguments, const wchar_t* failure);
    bool IsInstalledProductFolder(const std::wstring& folder) const;
    // Rollback, update, refresh and installer update run in a worker.
    bool StartsWorker() const;
    void StartProgramOfMessage(const std::wstring& path);

    Logger m_log;
    Directory m_programFolder;
    Directory m_dataFolder;
    int32_t m_language = 0;
    uint32_t m_hostProcessId = 0;
    Directory m_imDataFolder;
    uint32_t m_operation = kOpNone;
    WinProcess m_loaderProcess;
    bool m_environmentSet = false;
    int32_t m_environment = 0;
    Arguments m_options;
    Sid m_userSid;
    bool m_setupAgentRegistry = false;
    std::wstring m_guiPipeName;
    std::vector<std::wstring> m_deleteList;
    uint32_t m_mode = kModeLoader;
    std::wstring m_msiPath;
    std::wstring m_msiMethod;
    std::wstring m_msiParameters;
    int32_t m_msiTimeout = -1;
    PipeClient m_guiPipe;
    Directory m_stagedFolder;
    qelwin::FileDescriptor m_backupFolder;
    // The loader's view of the worker's outcome (ListenOnGuiPipe).
    bool m_workerFailed = false;
    std::atomic<bool> m_dialogShown{false};
    std::unique_ptr<Dialog> m_dialog;
    std::thread m_dialogThread;
    // The service's hold on the caller's one waiting run, handed to the
    // worker it starts.
    qelwin::FileDescriptor m_callerSlot;
    bool m_callerBusy = false;
};

} // namespace QelMaintenance
