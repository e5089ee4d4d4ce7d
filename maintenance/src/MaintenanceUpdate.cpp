// The update from a staged package: the wait for the host program, the
// checks against the signed manifest, the backup with its RunOnce rollback,
// the removal of retired files, the copy of the new ones, setup and
// post-upgrade programs, and the rollback.
#include "maintenance/Arguments.h"
#include "maintenance/BackupTree.h"
#include "maintenance/CallerFile.h"
#include "maintenance/ConfigFile.h"
#include "maintenance/DeleteFileAction.h"
#include "maintenance/DeleteList.h"
#include "maintenance/File.h"
#include "maintenance/IMException.h"
#include "maintenance/Maintenance.h"
#include "maintenance/Permissions.h"
#include "maintenance/SignedFile.h"
#include "maintenance/TextFunctions.h"
#include "maintenance/Trash.h"
#include "maintenance/Version.h"
#include "maintenance/WinRegistryKey.h"
#include "maintenance/WorkFolder.h"

#include <platform/Folders.h>
#include <platform/OpenWithoutLinks.h>
#include <platform/SystemFolder.h>
#include <platform/TextConv.h>
#include <platform/UserProcess.h>
#include <platform/WriteAll.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QelMaintenance {
namespace {

const wchar_t kRunOnceKey[] = L"software\\microsoft\\windows\\currentversion\\runonce";
const wchar_t kManifestName[] = L"qel_upgrade.xml.oxb";
const wchar_t kDeleteListName[] = L"._QEL_UPGRADE_delete";
const wchar_t kSystemFolderName[] = L"_QEL_UPGRADE_SYSTEM";
const wchar_t kSystemComFolderName[] = L"_QEL_UPGRADE_SYSTEM_COM";
const wchar_t kInstallPathMark[] = L"{__INSTALL_PATH__}";
constexpr uint32_t kBackupAdministratorsAccess = 0x1F01FF;
constexpr uint32_t kBackupUsersAccess = 0x1200A9;
constexpr uint32_t kHostWaitSeconds = 30;
// The mark CreateBackup leaves once the backup is whole, and the one an
// update leaves when it begins to change the program folder: only a backup
// with both is that of an unfinished update.
const wchar_t kCompleteMark[] = L"complete";
const wchar_t kChangingMark[] = L"changing";
// The uid of the user whose update the backup is, in decimal: the user as
// whom a rollback acts in the data folder.
const wchar_t kCallerRecord[] = L"caller";
// The uid of a SID that names no user: one who has no rights of its own.
constexpr uid_t kNobody = 65534;
// The entries of a user's delete list that stay, each logged, up to this.
constexpr size_t kLoggedSkippedEntries = 1000;

enum CopyKind { kProgramFiles = 1, kSystemFiles = 2, kSystemComServers = 3, kSetupPrograms = 4 };

// Texts of the progress table.
enum : uint32_t {
    kTextUpdateFailed = 2,
    kTextRemoving = 3,
    kTextCopying = 4,
    kTextFinished = 5,
    kTextWaiting = 6,
    kTextRolledBack = 7,
    kTextRollbackFailed = 8,
    kTextSetup = 10,
    kTextPostUpgrade = 11,
    kTextPreUpgrade = 12,
};

// The manifest names files with "\" between their parts; paths here use "/".
std::wstring PathOfName(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L'\\')
            c = L'/';
    return name;
}

std::wstring NameOfPath(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

Permissions BackupPermissions(const Logger& log)
{
    Permissions dacl;
    if (!dacl.AddAllowedAce(Sid::Administrators(), kBackupAdministratorsAccess) ||
        !dacl.AddAllowedAce(Sid::Users(), kBackupUsersAccess)) {
        log.Error(L"AddAllowedAce: AddAllowedAce failed. (lastError: %d)", 0);
        ThrowIMException(129);
    }
    return dacl;
}

// A name the manifest gives for a file or folder of the package or the
// program folder: only one inside it is taken.
void RequireInside(const Logger& log, const wchar_t* what, const std::wstring& name)
{
    if (!IsInsideRelativePath(name)) {
        log.Error(L"DoHostUpdate: %ls leads outside its folder. (name: %ls)", what, name.c_str());
        ThrowIMException(142);
    }
}

// A new file of root's alone, holding `content`, flushed.
bool WriteMark(const std::wstring& path, const std::string& content)
{
    const int fd =
        ::open(qelwin::WideToUtf8Lossy(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && qelwin::WriteAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    return fd >= 0 && ::close(fd) == 0 && written;
}

// True when the open folder `folder` holds no entry (false when it cannot
// be read).
bool IsEmptyFolder(int folder)
{
    DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing == nullptr)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(listing))
        empty = empty && (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0);
    ::closedir(listing);
    return empty;
}

// The uid a user's SID names as the worker counts callers: the
// administrators are root, a group or anything else nobody.
uid_t UidOfSid(const Sid& sid)
{
    if (sid == Sid::Administrators())
        return 0;
    return sid.GetKind() == Sid::Kind::User ? static_cast<uid_t>(sid.GetId()) : kNobody;
}

// The steps of a user's update folder removal, as the task names the one
// that failed.
const char kStepData[] = "data";
const char kStepOwner[] = "owner";
const char kStepRemoval[] = "removal";

// Run as the user whose data folder it is (argument: its path): its
// "update" folder, when it is a folder of the user's own, into the user's
// trash, or removed where that trash cannot take it. The failed step is the
// reply's text.
int DiscardUpdateFolder(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    if (request.arguments.size() != 1)
        return EINVAL;
    std::string path = request.arguments[0];
    // A trailing slash would have the last link followed.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const qelwin::FileDescriptor data(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (data.Get() < 0 || ::fstatat(data.Get(), "update", &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        reply.values = {kStepData};
        return error;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        reply.values = {kStepOwner};
        return EPERM;
    }
    const int error = DiscardBelow(data.Get(), "update", qelwin::UserDataFolder(), path + "/update");
    if (error != 0)
        reply.values = {kStepRemoval};
    return error;
}

const bool kDiscardUpdateFolderKnown = (qelwin::RegisterUserTask("discard-update-folder", &DiscardUpdateFolder), true);

} // namespace

void Maintenance::WaitForHostProcessToClose()
{
    m_log.Debug(L"WaitForHostProcessToClose() BEGIN");
    SendGuiText(kTextWaiting);
    WinProcess host;
    bool opened = false;
    if (m_hostProcessId != 0) {
        try {
            host.Open(m_hostProcessId);
            opened = true;
        } catch (const IMException& e) {
            if (e.GetErrorNumber() != 156) {
                m_log.Error(L"DoMsiUpdate: Argument -hpid value error (exCode: %d, exText: %ls).", e.GetErrorNumber(),
                            e.GetErrorMessage().c_str());
                ThrowIMException(137);
            }
        }
    }
    if (!opened) {
        m_log.Info(L"DoMsiUpdate: Warning - open host process failed with INVALID_PARAMETER. Assuming host was already "
                   L"terminated.");
    } else {
        m_log.Debug(L"Waiting for host process to close %d s.", static_cast<int>(kHostWaitSeconds));
        if (!host.WaitToClose(kHostWaitSeconds)) {
            m_log.Error(L"DoMsiUpdate: Timeout for host process close expired.");
            ThrowIMException(139);
        }
        m_log.Info(L"DoMsiUpdate: msiexe process closed.");
    }
    m_log.Debug(L"WaitForHostProcessToClose() END.");
}

std::wstring Maintenance::ReplaceInstallPath(const std::wstring& text) const
{
    const std::wstring mark = kInstallPathMark;
    const std::wstring program = m_programFolder.GetFullPath();
    std::wstring result = text;
    for (size_t at = result.find(mark); at != std::wstring::npos; at = result.find(mark, at + program.size())) {
        result.replace(at, mark.size(), program);
    }
    return result;
}

std::string Maintenance::ProgramFolderPath() const
{
    std::wstring path = m_programFolder.GetFullPath();
    path.pop_back();
    return qelwin::WideToUtf8Lossy(path);
}

std::wstring Maintenance::RollbackValueName()
{
    return GetServiceName() + L" - Rollback";
}

void Maintenance::MakeStagingFolder()
{
    // What is checked is what is installed: the package is copied into a
    // folder of root's own first, and only that copy is read from then on.
    // One run at a time uses it (WorkFolder::RunLock).
    const std::string staging = WorkFolder::Root() + "/staged";
    m_stagedFolder.SetFromPath(qelwin::Utf8ToWideLossy(staging));
    struct stat info {};
    if (::lstat(staging.c_str(), &info) == 0)
        m_stagedFolder.Delete(true);
    if (::mkdir(staging.c_str(), 0700) != 0 || !WorkFolder::IsOwnAlone(staging, true)) {
        m_log.Error(L"DoHostUpdate: Staging folder not created. (path: %ls)", m_stagedFolder.GetFullPath().c_str());
        ThrowIMException(140);
    }
}

uid_t Maintenance::CallerUid() const
{
    // The service names the user who asked it in -usid; a worker that root
    // started itself has none.
    if (!m_options.Has(L"-usid"))
        return 0;
    return UidOfSid(Sid::Parse(m_options.GetString(L"-usid")));
}

void Maintenance::OpenDataFolder(CallerFolder& folder) const
{
    // Root acts only in a data folder that is root's all the way: in one a
    // user can change, what it reads and moves would be the user's choice.
    if (CallerUid() == 0 && !qelwin::IsRootsAllTheWay(qelwin::WideToUtf8Lossy(m_dataFolder.GetFullPath()))) {
        m_log.Error(L"DoHostUpdate: The data folder is not root's own all the way; root's update from it is refused. "
                    L"(path: %ls)",
                    m_dataFolder.GetFullPath().c_str());
        ThrowIMException(140);
    }
    const int error =
        CallerFile::OpenFolder(qelwin::WideToUtf8Lossy(m_dataFolder.GetFullPath()), CallerUid(), folder);
    if (error != 0) {
        m_log.Error(L"DoHostUpdate: Data folder not opened. (path: %ls, errno: %d)",
                    m_dataFolder.GetFullPath().c_str(), error);
        ThrowIMException(140);
    }
}

bool Maintenance::LoadCallersManifest(ConfigFile& manifest, const CallerFolder& data, uid_t user) const
{
    CallerFile file;
    return file.OpenBelow(data, "update/" + qelwin::WideToUtf8Lossy(kManifestName), user,
                          SignedFile::kMaxFileSize) == 0 &&
           manifest.LoadOXBDescriptor(file.Descriptor());
}

void Maintenance::CheckHostUpdate()
{
    try {
        ConfigFile manifest;
        StagePackage(manifest, false);
    } catch (const IMException& e) {
        m_log.Error(L"DoHostUpdate: Exception occured. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                    e.GetErrorMessage().c_str());
        SendGuiText(kTextUpdateFailed);
        throw;
    }
}

void Maintenance::StagePackage(ConfigFile& manifest, bool copy)
{
    // Everything is read from the caller's own data folder, as the caller,
    // within the run's time once it has its turn.
    const CallerFile::Deadline deadline =
        std::min(std::chrono::steady_clock::now() + CallerFile::kReadTime, WorkFolder::RunDeadline());
    const CallerFile::TimeLimit limit(deadline);
    const uid_t caller = CallerUid();
    CallerFolder data;
    OpenDataFolder(data);
    if (copy)
        MakeStagingFolder();
    const std::wstring update = m_dataFolder.GetFullPath() + L"update/";
    const std::wstring staged = m_stagedFolder.GetFullPath();
    // The manifest first, bounded, and checked before anything else of the
    // caller's folder is read.
    if (!LoadCallersManifest(manifest, data, caller)) {
        m_log.Error(L"DoHostUpdate: Config file not loaded.");
        ThrowIMException(140);
    }
    if (!manifest.GetSetupFolder().empty())
        RequireInside(m_log, L"SetupFolder", manifest.GetSetupFolder());
    if (!manifest.GetRunAfterUpgrade().empty())
        RequireInside(m_log, L"RunAfterUpgrade", manifest.GetRunAfterUpgrade());
    for (const FileEntry& action : manifest.GetPostUpgradeActions())
        RequireInside(m_log, L"RunFile", action.GetFileName());

    // Then only the files it names, each and all of them bounded as the
    // upgrade library bounds its downloads, the delete list as a list.
    std::vector<std::wstring> names = {kDeleteListName};
    for (const std::wstring& name : manifest.GetUpgradeFileNames()) {
        RequireInside(m_log, L"File", name);
        names.push_back(PathOfName(name));
    }
    for (const FileEntry& setup : manifest.GetSetupFiles()) {
        RequireInside(m_log, L"File", setup.GetFileName());
        names.push_back(PathOfName(manifest.GetSetupFolder()) + L"/" + PathOfName(setup.GetFileName()));
    }
    uint64_t total = 0;
    std::set<std::wstring> taken;
    // Opened as the caller a batch at a time.
    std::vector<CallerFile> opened;
    std::vector<int> results;
    for (size_t index = 0; index < names.size(); ++index) {
        const std::wstring& name = names[index];
        const size_t batch = index % CallerFile::kFilesAtOnce;
        if (batch == 0) {
            std::vector<std::string> relatives;
            std::vector<uint64_t> limits;
            for (size_t i = index; i < names.size() && i < index + CallerFile::kFilesAtOnce; ++i) {
                relatives.push_back(qelwin::WideToUtf8Lossy(L"update/" + names[i]));
                limits.push_back(names[i] == kDeleteListName ? kDeleteListLimit : WorkFolder::kStagedFileLimit);
            }
            CallerFile::OpenAllBelow(data, relatives, caller, limits, results, opened,
                                     WorkFolder::kStagedTotalLimit - std::min(total, WorkFolder::kStagedTotalLimit));
        }
        const bool deleteList = name == kDeleteListName;
        CallerFile source = std::move(opened[batch]);
        const int error = results[batch];
        if (error == ENOENT)
            continue; // not in this package (an older system file, say)
        if (error != 0 && deleteList) {
            m_log.Error(L"DoHostUpdate: Loading delete filelist file failed.");
            ThrowIMException(141);
        }
        if (error == EFBIG || (error == 0 && total + source.Size() > WorkFolder::kStagedTotalLimit)) {
            m_log.Error(L"DoHostUpdate: Package is larger than allowed. (filename: %ls)", (update + name).c_str());
            ThrowIMException(131);
        }
        if (error != 0) {
            m_log.Error(L"DoHostUpdate: Package file not read. (filename: %ls, errno: %d)", (update + name).c_str(),
                        error);
            ThrowIMException(131);
        }
        if (!copy) {
            total += source.Size();
            continue;
        }
        if (!taken.insert(name).second)
            continue;
        // The folders on the way, as the package has them.
        for (size_t slash = name.find(L'/'); slash != std::wstring::npos; slash = name.find(L'/', slash + 1)) {
            Directory folder;
            folder.SetFromPath(staged + name.substr(0, slash));
            folder.Create();
        }
        // What is copied counts, whatever the file held when it was sized.
        uint64_t copiedBytes = 0;
        const int copied = source.CopyTo(qelwin::WideToUtf8Lossy(staged + name), deadline,
                                         WorkFolder::kStagedTotalLimit - total, &copiedBytes);
        total += copiedBytes;
        if (copied != 0) {
            m_log.Error(L"DoHostUpdate: Package file not staged. (filename: %ls, errno: %d)", (update + name).c_str(),
                        copied);
            ThrowIMException(copied == EFBIG && deleteList ? 141 : 131);
        }
    }
}

void Maintenance::KeepSignedDeletions(const ConfigFile& manifest, std::vector<std::wstring>& folders)
{
    // What the signed manifest names: the files and folders of its
    // "DeleteFile" actions, and the program files its copy replaces.
    std::set<std::wstring> named;
    for (const std::unique_ptr<Action>& action : manifest.preUpgradeActions)
        if (const auto* deletion = dynamic_cast<const DeleteFileAction*>(action.get()))
            named.insert(PathOfName(deletion->GetFilePath()));
    const std::wstring setupFolder = PathOfName(manifest.GetSetupFolder());
    std::set<std::wstring> replaced;
    for (const std::wstring& name : manifest.GetUpgradeFileNames()) {
        const std::wstring path = PathOfName(name);
        const std::wstring top = path.substr(0, path.find(L'/'));
        if (path.find(L'/') != std::wstring::npos &&
            (top == kSystemFolderName || top == kSystemComFolderName || (!setupFolder.empty() && top == setupFolder)))
            continue;
        struct stat info {};
        if (::lstat(qelwin::WideToUtf8Lossy(m_stagedFolder.GetFullPath() + path).c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            replaced.insert(path);
    }
    // Each entry that stays is logged, up to a bound: a list of its bound's
    // size in short lines does not flood the log.
    size_t skipped = 0;
    const auto keep = [&](std::vector<std::wstring>& entries, bool files) {
        std::vector<std::wstring> kept;
        for (const std::wstring& entry : entries) {
            if (named.count(entry) != 0 || (files && replaced.count(entry) != 0))
                kept.push_back(entry);
            else if (++skipped <= kLoggedSkippedEntries)
                m_log.Warning(L"DoHostUpdate: Delete list entry is not named by the manifest; it stays. (path: %ls)",
                              entry.c_str());
        }
        entries.swap(kept);
    };
    keep(m_deleteList, true);
    keep(folders, false);
    if (skipped > kLoggedSkippedEntries)
        m_log.Warning(L"DoHostUpdate: More delete list entries are not named by the manifest; they stay. (count: %d)",
                      static_cast<int>(skipped - kLoggedSkippedEntries));
}

void Maintenance::RemoveStagedPackage()
{
    if (!m_stagedFolder.GetName().empty() && m_stagedFolder.Exists())
        m_stagedFolder.Delete(true);
}

std::wstring Maintenance::GetBackupRoot(bool create)
{
    const std::wstring program = m_programFolder.GetFullPath();
    if (WorkFolder::ProductFolder(program, create).empty()) {
        m_backupFolder.Reset(-1);
        return std::wstring();
    }
    // Held open, reached from root's own folder through no link: every
    // later step works in the very folder checked here.
    const auto ownAlone = [](int fd) {
        struct stat info {};
        return fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
               (info.st_mode & 077) == 0;
    };
    if (m_backupFolder.Get() < 0) {
        const qelwin::FileDescriptor root(
            ::open(WorkFolder::Root().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (ownAlone(root.Get()))
            m_backupFolder.Reset(qelwin::OpenWithoutLinks(
                root.Get(), "products/" + WorkFolder::NameOf(qelwin::WideToUtf8Lossy(program)), O_RDONLY | O_DIRECTORY,
                true));
        if (!ownAlone(m_backupFolder.Get())) {
            m_backupFolder.Reset(-1);
            m_log.Error(L"GetBackupRoot: Backup folder is not the worker's alone. Hack attempt? (path: %ls)",
                        program.c_str());
            ThrowIMException(153);
        }
    }
    return L"/proc/self/fd/" + std::to_wstring(m_backupFolder.Get()) + L"/";
}

std::wstring Maintenance::RollbackCommand()
{
    // A folder the value cannot name as the worker will read it back (a
    // quote would end the name, and what follows would be options of the
    // rollback's) gets no backup and no update.
    std::wstring command;
    try {
        command = Arguments::Quoted(GetModuleFilename()) + L" -mode loader -op rollback -pp " +
                  Arguments::Quoted(m_programFolder.GetFullPath()) + L" -dp " +
                  Arguments::Quoted(m_dataFolder.GetFullPath()) + L" -usid " + Sid::ForUser(CallerUid()).ToString() +
                  L" -lang";
    } catch (const IMException& e) {
        m_log.Error(L"CreateBackup: The folders cannot be written to the rollback value. (pp: %ls, dp: %ls)",
                    m_programFolder.GetFullPath().c_str(), m_dataFolder.GetFullPath().c_str());
        throw;
    }
    if (m_language >= 0 && m_language <= 2)
        command += L" " + std::to_wstring(m_language);
    return command;
}

void Maintenance::RefusePendingBackup()
{
    // Anything in the program folder's backup folder is another run's: the
    // backup of an unfinished update or one not yet rolled back stays whole
    // until a rollback.
    const std::wstring data = GetBackupRoot(false);
    if (data.empty() || IsEmptyFolder(m_backupFolder.Get()))
        return;
    // Without its complete mark it is what a run left that had not yet
    // changed the program folder (cut short while the backup was made), or
    // had restored or finished it (cut short while the backup was removed:
    // the mark goes first): nothing depends on it, and kept it would refuse
    // every later update.
    if (!WorkFolder::IsOwnAlone(qelwin::WideToUtf8Lossy(data + kCompleteMark), false)) {
        m_log.Warning(L"DoHostUpdate: An incomplete backup of another run is removed; no program folder depends on "
                      L"it. (path: %ls)",
                      m_programFolder.GetFullPath().c_str());
        RemoveBackup();
        return;
    }
    m_log.Error(L"DoHostUpdate: A backup of another run is pending; it stays, and this update is refused until "
                L"a rollback restores it. (path: %ls)",
                m_programFolder.GetFullPath().c_str());
    ThrowIMException(153);
}

void Maintenance::CreateBackup(const std::wstring& command)
{
    const Permissions dacl = BackupPermissions(m_log);
    // Root's own folder for this program folder, never the caller's: what
    // a rollback restores from and removes by must be what was written.
    const std::wstring data = GetBackupRoot(true);
    // Empty (RefusePendingBackup): nothing of another run's is overwritten.
    Directory backup;
    backup.SetFromPath(data + L"backup");
    backup.Create();
    backup.SetPermissions(dacl);
    const Sid administrators = Sid::Administrators();
    Permissions::SetFileOwner(administrators, data + L"backup");
    // The copies carry the backup's protection; what the originals carried
    // is recorded beside them and put back by the rollback.
    RecordTreeAttributes(ProgramFolderPath(), qelwin::WideToUtf8Lossy(data + L"backupAttributes"));
    m_programFolder.CopyContentTo(backup, &dacl, nullptr, &administrators, false);
    const uid_t caller = CallerUid();
    if (!WriteMark(data + kCallerRecord, std::to_string(caller)) || !WriteMark(data + kCompleteMark, std::string())) {
        m_log.Error(L"CreateBackup: Backup not marked complete.");
        ThrowIMException(131);
    }

    WinRegistryKey runOnce;
    if (!runOnce.KeyExists(kRunOnceKey))
        runOnce.CreateKey(kRunOnceKey);
    runOnce.Open(kRunOnceKey, true);
    runOnce.SetStringValue(RollbackValueName(), command);
}

void Maintenance::MarkBackupChanging()
{
    if (!WriteMark(GetBackupRoot(false) + kChangingMark, std::string())) {
        m_log.Error(L"DoHostUpdate: Backup not marked as that of an unfinished update.");
        ThrowIMException(131);
    }
}

void Maintenance::RunRollback(const ConfigFile* runsManifest)
{
    m_log.Info(L"RunRollback: Starting rollback");
    // Nothing changes unless the whole backup of this program folder is
    // there, in root's own folder.
    const std::wstring data = GetBackupRoot(false);
    if (data.empty() || !WorkFolder::IsOwnAlone(qelwin::WideToUtf8Lossy(data + kCompleteMark), false)) {
        m_log.Error(L"RunRollback: No complete backup of the program folder. Nothing is changed. (path: %ls)",
                    m_programFolder.GetFullPath().c_str());
        ThrowIMException(100);
    }
    // For a user, only the backup of an update that began changing the
    // folder and did not finish: never one that a later change outdated.
    if (CallerUid() != 0 && !WorkFolder::IsOwnAlone(qelwin::WideToUtf8Lossy(data + kChangingMark), false)) {
        m_log.Error(L"RunRollback: No backup of an unfinished update of the program folder. Nothing is changed. "
                    L"(path: %ls)",
                    m_programFolder.GetFullPath().c_str());
        ThrowIMException(100);
    }
    // The data folder is read, and changed, only as the user whose it is.
    const uid_t user = DataFolderUser(data);
    ConfigFile callersManifest;
    bool loaded = runsManifest != nullptr;
    if (!loaded) {
        CallerFolder dataFolder;
        const CallerFile::TimeLimit limit(std::chrono::steady_clock::now() + CallerFile::kReadTime);
        loaded = CallerFile::OpenFolder(qelwin::WideToUtf8Lossy(m_dataFolder.GetFullPath()), user, dataFolder) == 0 &&
                 LoadCallersManifest(callersManifest, dataFolder, user);
    }
    const ConfigFile& manifest = runsManifest ? *runsManifest : callersManifest;
    if (!loaded) {
        m_log.Error(L"RunRollback: Config file not loaded.");
    } else if (!manifest.preUpgradeActions.empty()) {
        SendGuiText(kTextPreUpgrade);
        for (const std::unique_ptr<Action>& action : manifest.preUpgradeActions) {
            try {
                action->SetMaintenance(this);
                action->RollbackAction();
            } catch (const IMException& e) {
                m_log.Error(L"RunRollback: Pre-upgrade actions run failed (exCode: %d, exText: %ls)",
                            e.GetErrorNumber(), e.GetErrorMessage().c_str());
            }
        }
    }
    const Permissions dacl = BackupPermissions(m_log);
    Directory backup;
    backup.SetFromPath(data + L"backup");
    m_programFolder.Create();
    backup.CopyContentTo(m_programFolder, nullptr, &dacl, nullptr, true);
    // The folder as it was: what the update added goes, and every item
    // gets its owner, group, mode and access list back.
    RemoveEntriesMissingFrom(ProgramFolderPath(), qelwin::WideToUtf8Lossy(data + L"backup"));
    RestoreTreeAttributes(ProgramFolderPath(), qelwin::WideToUtf8Lossy(data + L"backupAttributes"));
    // The product is restored: what happens in a user's data folder from
    // here on keeps no backup.
    RemoveUpdateFolder(user);
    SendGuiText(kTextRolledBack);
}

uid_t Maintenance::DataFolderUser(const std::wstring& backupRoot)
{
    const uid_t caller = CallerUid();
    if (caller != 0)
        return caller;
    // Root's rollback acts as the user whose update it rolls back.
    const std::optional<uid_t> recorded = RecordedCaller(backupRoot);
    if (recorded && *recorded != 0)
        return *recorded;
    // Root's own update, or one of an older version that names no user:
    // root acts in the data folder only when it is root's all the way.
    if (qelwin::IsRootsAllTheWay(qelwin::WideToUtf8Lossy(m_dataFolder.GetFullPath())))
        return 0;
    m_log.Error(L"RunRollback: The backup is root's and the data folder is not root's own all the way; the rollback "
                L"is refused and nothing is changed. (path: %ls)",
                m_dataFolder.GetFullPath().c_str());
    ThrowIMException(140);
}

std::optional<uid_t> Maintenance::RecordedCaller(const std::wstring& backupRoot)
{
    // Root's own record beside the backup.
    const std::string record = qelwin::WideToUtf8Lossy(backupRoot + kCallerRecord);
    if (WorkFolder::IsOwnAlone(record, false)) {
        const qelwin::FileDescriptor fd(::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        char text[11] = {};
        const ssize_t got = fd.Get() >= 0 ? ::read(fd.Get(), text, sizeof text - 1) : -1;
        if (got > 0 && std::all_of(text, text + got, [](char c) { return c >= '0' && c <= '9'; })) {
            const unsigned long long uid = std::stoull(std::string(text, static_cast<size_t>(got)));
            if (uid < static_cast<uid_t>(-1))
                return static_cast<uid_t>(uid);
        }
    }
    // None beside a complete backup is one of an older version, whose
    // rollback value names no user either.
    return std::nullopt;
}

void Maintenance::RemoveUpdateFolder(uid_t user)
{
    // A user's is removed by a process of that user's, root's own never
    // through a link in its last part, in the very folder that was checked;
    // either stays (logged) when it cannot be.
    const std::wstring update = m_dataFolder.GetFullPath() + L"update";
    if (user != 0) {
        RemoveUsersUpdateFolder(user);
        return;
    }
    CallerFolder folder;
    struct stat info {};
    const CallerFile::TimeLimit limit(std::chrono::steady_clock::now() + CallerFile::kReadTime);
    if (CallerFile::OpenFolder(qelwin::WideToUtf8Lossy(m_dataFolder.GetFullPath()), 0, folder) != 0 ||
        ::fstatat(folder.Get(), "update", &info, AT_SYMLINK_NOFOLLOW) != 0) {
        m_log.Warning(L"RemoveUpdateFolder: Data folder not opened; nothing of it is removed. (path: %ls)",
                      m_dataFolder.GetFullPath().c_str());
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        m_log.Warning(L"RemoveUpdateFolder: Update folder is not the caller's; it stays. (path: %ls)",
                      update.c_str());
        return;
    }
    m_log.Info(L"Delete: Delete directory (pszFrom: %ls).", update.c_str());
    const int ret = MoveToTrash("/proc/self/fd/" + std::to_string(folder.Get()) + "/update",
                                qelwin::WideToUtf8Lossy(update));
    if (ret != 0) {
        m_log.Error(L"Delete: SHFileOperation failed (ret: %d)", ret);
        m_log.Warning(L"RemoveUpdateFolder: Update folder not removed; it stays. (path: %ls)", update.c_str());
    }
}

void Maintenance::RemoveUsersUpdateFolder(uid_t user)
{
    // Wholly as the user, in the user's own trash: root moves or reads
    // nothing of it.
    const std::wstring update = m_dataFolder.GetFullPath() + L"update";
    qelwin::UserTaskReply reply;
    const int started = qelwin::RunAsUser(user, "discard-update-folder",
                                          {{qelwin::WideToUtf8Lossy(m_dataFolder.GetFullPath())}, {}}, reply);
    const std::string step = reply.values.size() == 1 ? reply.values[0] : std::string();
    if (started != 0) {
        m_log.Error(L"RemoveUpdateFolder: The user's process failed; the update folder stays. (path: %ls, errno: %d)",
                    update.c_str(), started);
    } else if (reply.status == 0) {
        m_log.Info(L"Delete: Delete directory (pszFrom: %ls).", update.c_str());
    } else if (step == kStepData) {
        m_log.Warning(L"RemoveUpdateFolder: Data folder not opened; nothing of it is removed. (path: %ls)",
                      m_dataFolder.GetFullPath().c_str());
    } else if (step == kStepOwner) {
        m_log.Warning(L"RemoveUpdateFolder: Update folder is not the caller's; it stays. (path: %ls)", update.c_str());
    } else {
        m_log.Error(L"Delete: SHFileOperation failed (ret: %d)", reply.status);
        m_log.Warning(L"RemoveUpdateFolder: Update folder not removed; it stays. (path: %ls)", update.c_str());
    }
}

void Maintenance::RemoveBackup()
{
    const std::wstring data = GetBackupRoot(false);
    if (!data.empty()) {
        ::unlink(qelwin::WideToUtf8Lossy(data + kCompleteMark).c_str());
        ::unlink(qelwin::WideToUtf8Lossy(data + kChangingMark).c_str());
        ::unlink(qelwin::WideToUtf8Lossy(data + kCallerRecord).c_str());
        for (const wchar_t* name : {L"backup", L"backupActions", L"backupAttributes", L"backupActionAttributes"}) {
            Directory folder;
            folder.SetFromPath(data + name);
            if (folder.Exists())
                folder.Delete(true);
        }
        m_backupFolder.Reset(-1);
        ::rmdir(WorkFolder::ProductFolder(m_programFolder.GetFullPath(), false).c_str());
    }
    WinRegistryKey runOnce;
    if (!runOnce.KeyExists(kRunOnceKey))
        return;
    runOnce.Open(kRunOnceKey, true);
    // A rollback started from the value finds it already removed.
    try {
        runOnce.GetStringValue(RollbackValueName());
    } catch (const IMException&) {
        m_log.Info(L"RemoveBackup: Rollback value already removed.");
        return;
    }
    runOnce.DeleteValue(RollbackValueName());
}

void Maintenance::DoHostUpdate()
{
    bool rollbackNeeded = false;
    bool backupStarted = false;
    const bool byRoot = CallerUid() == 0;
    ConfigFile manifest;
    try {
        StagePackage(manifest, true);
        const std::wstring staged = m_stagedFolder.GetFullPath();
        const std::wstring program = m_programFolder.GetFullPath();

        // Every check that can refuse the run comes before its backup.
        std::ifstream listFile(qelwin::WideToUtf8Lossy(staged + kDeleteListName), std::ios::binary);
        if (!listFile) {
            m_log.Error(L"DoHostUpdate: Loading delete filelist file failed.");
            ThrowIMException(141);
        }
        const std::string listBytes((std::istreambuf_iterator<char>(listFile)), std::istreambuf_iterator<char>());
        std::vector<std::wstring> folders;
        switch (ParseDeleteList(listBytes, m_deleteList, folders)) {
        case DeleteListError::FileLine:
            m_log.Error(L"DoHostUpdate: Loading file line from delete filelist failed.");
            ThrowIMException(141);
        case DeleteListError::FolderLine:
            m_log.Error(L"DoHostUpdate: Loading directory line from delete filelist failed.");
            ThrowIMException(141);
        case DeleteListError::None:
            break;
        }
        if (!byRoot)
            KeepSignedDeletions(manifest, folders);
        const std::wstring command = RollbackCommand();
        RefusePendingBackup();
        backupStarted = true;
        CreateBackup(command);

        SendGuiText(kTextPreUpgrade);
        // From here on the program folder changes: the backup is that of an
        // unfinished update. A user's update that fails from here on is
        // rolled back at once, so that no backup of it outlives it.
        MarkBackupChanging();
        rollbackNeeded = !byRoot;
        for (const std::unique_ptr<Action>& action : manifest.preUpgradeActions) {
            try {
                action->SetMaintenance(this);
                action->RunAction();
            } catch (const IMException& e) {
                m_log.Error(L"DoHostUpdate: Pre-upgrade actions run failed (exCode: %d, exText: %ls)",
                            e.GetErrorNumber(), e.GetErrorMessage().c_str());
                ThrowIMException(152);
            }
        }

        SendGuiText(kTextRemoving);
        rollbackNeeded = true;
        for (const std::wstring& name : m_deleteList) {
            File file;
            file.SetFromPath(program + name);
            m_log.Info(L"DoHostUpdate: Deleting file (path: %ls)", file.GetFullPath().c_str());
            file.Delete();
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            Directory folder;
            folder.SetFromPath(program + *it);
            m_log.Info(L"DoHostUpdate: Deleting directory (path: %ls)", (program + *it).c_str());
            folder.Delete(false);
        }

        SendGuiText(kTextCopying);
        CopyNewFiles(std::wstring(), kProgramFiles, manifest);

        const std::vector<FileEntry> postActions = manifest.GetPostUpgradeActions();
        if (!postActions.empty())
            SendGuiText(kTextPostUpgrade);
        for (const FileEntry& action : postActions) {
            File file;
            file.SetFromPath(program + PathOfName(action.GetFileName()));
            const Sha1Hash hash = file.GetSha1Hash();
            if (!manifest.CheckPostUpgradeAction(action.GetFileName(), hash)) {
                m_log.Error(L"CopyNewFiles: Hash PostUpgradeAction doesn't correspond to qel_upgrade.xml.oxb. "
                            L"(filename: %ls, hash: %hs)",
                            file.GetFullPath().c_str(), hash.Print().c_str());
                ThrowIMException(142);
            }
            const std::wstring arguments = ReplaceInstallPath(action.GetArgs());
            m_log.Info(L"CopyNewFiles: Starting PostUpgradeAction file. (file: %ls, arguments: %ls)",
                       file.GetFullPath().c_str(), arguments.c_str());
            RunAndWait(file.GetFullPath(), arguments, L"CopyNewFiles: Exit code of PostUpgradeAction file is not 0 "
                                                      L"(filename: %ls, exitCode: %d)");
        }

        m_log.Info(L"Upgrade successfully finished");
        RemoveBackup();
        rollbackNeeded = false;
        SendGuiText(kTextFinished);
        const std::wstring runAfter = manifest.GetRunAfterUpgrade().empty()
                                          ? std::wstring()
                                          : program + PathOfName(manifest.GetRunAfterUpgrade());
        RemoveUpdateFolder(CallerUid());
        RemoveStagedPackage();
        if (!runAfter.empty())
            SendGuiMessage(3, runAfter);
    } catch (const IMException& e) {
        RemoveStagedPackage();
        m_log.Error(L"DoHostUpdate: Exception occured. (exCode: %d, exText: %ls)", e.GetErrorNumber(),
                    e.GetErrorMessage().c_str());
        SendGuiText(kTextUpdateFailed);
        if (!rollbackNeeded && backupStarted && !byRoot) {
            // Nothing changed: nothing of this run stays behind.
            try {
                RemoveBackup();
            } catch (const IMException& removal) {
                m_log.Error(L"DoHostUpdate: Backup not removed. (exCode: %d, exText: %ls)", removal.GetErrorNumber(),
                            removal.GetErrorMessage().c_str());
            }
        }
        if (!rollbackNeeded)
            throw;
        try {
            // The manifest this run checked and staged: the user's folder
            // is not read again (the run may be past the time its user's
            // processes have).
            RunRollback(&manifest);
            RemoveBackup();
        } catch (const IMException& rollback) {
            m_log.Error(L"DoHostUpdate: Rollback failed. (exCode: %d, exText: %ls)", rollback.GetErrorNumber(),
                        rollback.GetErrorMessage().c_str());
            SendGuiText(kTextRollbackFailed);
            throw;
        }
        throw;
    }
}

void Maintenance::RunAndWait(const std::wstring& path, const std::wstring& arguments, const wchar_t* failure)
{
    WinProcess process;
    process.Start(path, arguments, std::wstring(), false);
    if (!process.IsOpen())
        ThrowIMException(113);
    process.WaitToClose(0xFFFFFFFF);
    const uint32_t code = process.GetExitCode();
    if (code != 0) {
        m_log.Error(failure, path.c_str(), static_cast<int>(code));
        ThrowIMException(144);
    }
}

void Maintenance::RegisterComServer(const std::wstring& path)
{
    // Waited for, so that its failure is known; it does not stop the
    // update, as the server's files are in place either way.
    const std::wstring program = GetModuleFolder() + L"/regsvr32";
    try {
        WinProcess process;
        process.Start(program, std::vector<std::wstring>{L"/s", path}, std::wstring(), false);
        process.WaitToClose(0xFFFFFFFF);
        const uint32_t code = process.GetExitCode();
        if (code != 0)
            m_log.Error(L"CopyNewFiles: Registration of COM server failed. (filename: %ls, exitCode: %d)",
                        path.c_str(), static_cast<int>(code));
        else
            m_log.Info(L"CopyNewFiles: COM server registered. (filename: %ls)", path.c_str());
    } catch (const IMException& e) {
        m_log.Error(L"CopyNewFiles: Registration of COM server not started. (filename: %ls, exCode: %d)",
                    path.c_str(), e.GetErrorNumber());
    }
}

void Maintenance::CopyNewFiles(const std::wstring& relative, int kind, const ConfigFile& manifest)
{
    const std::wstring staged = m_stagedFolder.GetFullPath();
    const std::wstring program = m_programFolder.GetFullPath();
    const std::wstring setupFolder = PathOfName(manifest.GetSetupFolder());
    std::wstring source = staged;
    std::wstring targetBase = program;
    std::wstring namePrefix;
    if (kind == kSystemFiles || kind == kSystemComServers) {
        source += std::wstring(kind == kSystemFiles ? kSystemFolderName : kSystemComFolderName) + L"/";
        namePrefix = std::wstring(kind == kSystemFiles ? kSystemFolderName : kSystemComFolderName) + L"\\";
        const std::optional<std::string> system = qelwin::SystemFolder();
        if (!system) {
            m_log.Error(L"CopyNewFiles: System folder not found.");
            ThrowIMException(110);
        }
        targetBase = qelwin::Utf8ToWideLossy(*system) + L"/";
    } else if (kind == kSetupPrograms) {
        source += setupFolder + L"/";
        targetBase = program + setupFolder + L"/";
    }
    source += relative;
    const std::wstring target = targetBase + relative;

    Directory folder;
    folder.SetFromPath(source);
    const std::vector<Directory> subdirs = folder.GetSubdirs();
    for (const Directory& subdir : subdirs) {
        const std::wstring& name = subdir.GetName();
        if (kind == kProgramFiles && relative.empty()) {
            if (name == kSystemFolderName) {
                CopyNewFiles(std::wstring(), kSystemFiles, manifest);
                continue;
            }
            if (name == kSystemComFolderName) {
                CopyNewFiles(std::wstring(), kSystemComServers, manifest);
                continue;
            }
            if (!setupFolder.empty() && name == setupFolder) {
                Directory setup;
                setup.SetFromPath(program + setupFolder);
                if (setup.Exists())
                    m_log.Info(L"CopyNewFiles: Setup folder exists. (path: %ls)", setup.GetFullPath().c_str());
                else
                    setup.Create();
                CopyNewFiles(std::wstring(), kSetupPrograms, manifest);
                continue;
            }
        }
        Directory copy;
        copy.SetFromPath(target + name);
        if (!copy.Exists())
            copy.Create();
        CopyNewFiles(relative + name + L"/", kind, manifest);
    }

    std::vector<FileEntry> remembered;
    const std::vector<File> files = folder.GetFiles();
    for (const File& file : files) {
        const std::wstring& name = file.GetName();
        if (kind == kSetupPrograms) {
            const Sha1Hash hash = file.GetSha1Hash();
            const FileEntry* entry = manifest.FindSetupFile(NameOfPath(relative + name), hash);
            if (entry == nullptr) {
                m_log.Error(L"CopyNewFiles: Setup soubor nema zaznam v qel_upgrade.xml.oxb. (filename: %ls, hash: %hs)",
                            file.GetFullPath().c_str(), hash.Print().c_str());
                ThrowIMException(142);
            }
            remembered.push_back(*entry);
            continue;
        }
        if (kind == kSystemFiles || kind == kSystemComServers) {
            File installed;
            installed.SetFromPath(target + name);
            if (IsVersionLessOrEqual(file.GetVersion(), installed.GetVersion()))
                continue;
        }
        if (relative.empty() && (name == kDeleteListName || name == kManifestName))
            continue;
        const Sha1Hash hash = file.GetSha1Hash();
        const std::wstring manifestName = namePrefix + NameOfPath(relative + name);
        if (!manifest.IsUpgradeFile(manifestName, hash)) {
            m_log.Error(L"CopyNewFiles: Upgrade soubor nema zaznam v qel_upgrade.xml.oxb. (filename: %ls, hash: %hs)",
                        file.GetFullPath().c_str(), hash.Print().c_str());
            ThrowIMException(143);
        }
        file.InstallTo(target, std::wstring());
        if (kind == kSystemComServers)
            RegisterComServer(target + name);
    }

    if (remembered.empty())
        return;
    SendGuiText(kTextSetup);
    for (const FileEntry& entry : manifest.GetSetupFiles()) {
        bool found = false;
        for (const FileEntry& taken : remembered)
            found = found || taken == entry;
        if (!found)
            continue;
        File setup;
        setup.SetFromPath(source + PathOfName(entry.GetFileName()));
        const std::wstring arguments = ReplaceInstallPath(entry.GetArgs());
        m_log.Info(L"CopyNewFiles: Starting setup file. (file: %ls, arguments: %ls)", setup.GetFullPath().c_str(),
                   arguments.c_str());
        RunAndWait(setup.GetFullPath(), arguments,
                   L"CopyNewFiles: Exit code of setup file is not 0 (filename: %ls, exitCode: %d)");
        setup.InstallTo(program + setupFolder + L"/", std::wstring());
    }
}

} // namespace QelMaintenance
