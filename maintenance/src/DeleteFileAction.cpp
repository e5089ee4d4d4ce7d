#include "maintenance/DeleteFileAction.h"
#include "maintenance/Directory.h"
#include "maintenance/FileAttributes.h"
#include "maintenance/IMException.h"
#include "maintenance/Maintenance.h"
#include "maintenance/Permissions.h"

#include <platform/LastError.h>
#include <platform/TextConv.h>

#include <platform/FileLock.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

const wchar_t kBackupFolder[] = L"backupActions";
// Owner, group, mode and access list of each backed-up file, by the same
// relative path.
const wchar_t kAttributesFolder[] = L"backupActionAttributes";

std::string ActionPathText(const std::wstring& text)
{
    return qelwin::WideToUtf8Lossy(text);
}

// The access list of the backups: Administrators all file access, Users
// read and execute.
Permissions BackupPermissions(const Logger& log)
{
    Permissions dacl;
    if (!dacl.AddAllowedAce(Sid::Administrators(), kAllFileAccess) ||
        !dacl.AddAllowedAce(Sid::Users(), kReadAndExecute)) {
        log.Error(L"AddAllowedAce: AddAllowedAce failed. (lastError: %d)", static_cast<int>(qelwin::GetLastError()));
        ThrowIMException(129);
    }
    return dacl;
}

// The protected folder below the data folder and, below it, the folders
// of the relative path up to its file name.
std::wstring ProtectedFolderFor(const std::wstring& backupRoot, const wchar_t* name, const std::wstring& relative,
                                const Permissions& dacl)
{
    Directory folder(backupRoot, name);
    std::wstring path = folder.GetFullPath();
    const auto protect = [&](Directory& d) {
        if (!d.Exists())
            d.Create();
        d.SetPermissions(dacl);
        Permissions::SetFileOwner(Sid::Administrators(), d.GetFullPath());
    };
    protect(folder);
    size_t start = 0;
    for (size_t slash; (slash = relative.find(L'/', start)) != std::wstring::npos; start = slash + 1) {
        Directory sub(path, relative.substr(start, slash - start));
        protect(sub);
        path = sub.GetFullPath();
    }
    return folder.GetFullPath();
}

// A backup item is trusted only with the backup's access list and
// Administrators as owner.
void CheckBackupItem(const File& item, const Permissions& expected, const Logger& log)
{
    if (!item.GetPermissions().EqualPermissions(expected)) {
        log.Error(L"RollbackAction: Permissions of backup file doesn't equals to expected permissions. Hack attempt? "
                  L"(filename: %ls)",
                  item.GetFullPath().c_str());
        ThrowIMException(153);
    }
    const Sid owner = Permissions::GetFileOwner(item.GetFullPath());
    if (!owner.IsValid() || owner != Sid::Administrators()) {
        log.Error(L"RollbackAction: Owner of backup file is not BA. Hack attempt? (filename: %ls)",
                  item.GetFullPath().c_str());
        ThrowIMException(153);
    }
}

// The folder that holds `relative` below `root`, opened one part after the
// other without following a link; -1 when a part is missing or a link.
// `name` receives the last part.
int OpenParentBelow(const std::string& root, const std::string& relative, std::string& name)
{
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    size_t start = 0;
    for (size_t slash; fd >= 0 && (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
        const int next = ::openat(fd, relative.substr(start, slash - start).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    name = relative.substr(start);
    return fd;
}

} // namespace

DeleteFileAction::DeleteFileAction(const std::wstring& filePath) : m_log(L"DeleteFileAction"), _filePath(filePath) {}

DeleteFileAction::DeleteFileAction(const DeleteFileAction& other)
    : Action(other), m_log(L"DeleteFileAction"), _filePath(other._filePath)
{
}

void DeleteFileAction::Reset()
{
    _maintenancePtr = nullptr;
    _filePath.clear();
}

Action* DeleteFileAction::Clone() const
{
    return new DeleteFileAction(*this);
}

std::wstring DeleteFileAction::RelativePath(const wchar_t* operation) const
{
    if (_maintenancePtr == nullptr) {
        m_log.Error(L"%ls: _maintenancePtr not set", operation);
        ThrowIMException(100);
    }
    if (_filePath.empty()) {
        m_log.Error(L"%ls: _filePath not set", operation);
        ThrowIMException(100);
    }
    // The manifest writes "\" between the parts; a path is made of it only
    // when no part leaves the program folder.
    std::wstring relative = _filePath;
    for (wchar_t& c : relative)
        if (c == L'\\')
            c = L'/';
    bool escapes = relative.front() == L'/' || relative.find(L'\0') != std::wstring::npos;
    size_t start = 0;
    while (!escapes && start <= relative.size()) {
        size_t end = relative.find(L'/', start);
        if (end == std::wstring::npos)
            end = relative.size();
        const std::wstring part = relative.substr(start, end - start);
        escapes = part == L".." || (end == relative.size() && (part.empty() || part == L"."));
        start = end + 1;
    }
    if (escapes) {
        m_log.Error(L"%ls: _filePath is not below the program folder (filePath: %ls)", operation, _filePath.c_str());
        ThrowIMException(100);
    }
    return relative;
}

void DeleteFileAction::RunAction()
{
    const std::wstring relative = RelativePath(L"RunAction");
    // The file is reached without following a link on the way, and the
    // folder found is the one it is read from and deleted in.
    std::string name;
    std::string program = ActionPathText(_maintenancePtr->GetProgramFolder().GetFullPath());
    program.pop_back();
    const qelwin::FileDescriptor parent(OpenParentBelow(program, ActionPathText(relative), name));
    struct stat info {};
    if (parent.Get() < 0 || ::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        m_log.Error(L"RunAction: File to delete doesn't exists. (filePath: %ls)", _filePath.c_str());
        ThrowIMException(103);
    }
    File file;
    file.SetFromPath(qelwin::Utf8ToWideLossy("/proc/self/fd/" + std::to_string(parent.Get()) + "/" + name));
    const Permissions dacl = BackupPermissions(m_log);
    // The protected folders are root's own, never below the caller's data
    // folder.
    const std::wstring data = _maintenancePtr->GetBackupRoot(true);
    const std::wstring backupRoot = ProtectedFolderFor(data, kBackupFolder, relative, dacl);
    const std::wstring recordRoot = ProtectedFolderFor(data, kAttributesFolder, relative, dacl);

    const std::string record = ActionPathText(recordRoot + relative);
    FileAttributes::Read(ActionPathText(file.GetFullPath())).Save(record);
    dacl.SavePermissionsToFile(qelwin::Utf8ToWideLossy(record));
    Permissions::SetFileOwner(Sid::Administrators(), qelwin::Utf8ToWideLossy(record));

    const File copy = file.CopyTo(backupRoot + relative);
    copy.SetPermissions(dacl);
    Permissions::SetFileOwner(Sid::Administrators(), copy.GetFullPath());
    if (::unlinkat(parent.Get(), name.c_str(), 0) != 0) {
        qelwin::SetLastErrorFromErrno(errno);
        m_log.Error(L"Delete: DeleteFileW failed (filename: %ls, path: %ls, lastError: %d).",
                    qelwin::Utf8ToWideLossy(name).c_str(), _maintenancePtr->GetProgramFolder().GetFullPath().c_str(),
                    static_cast<int>(qelwin::GetLastError()));
        ThrowIMException(131);
    }

    std::vector<std::wstring>& deleteList = _maintenancePtr->DeleteList();
    for (auto it = deleteList.begin(); it != deleteList.end(); ++it)
        if (*it == _filePath) {
            deleteList.erase(it);
            break;
        }
    m_log.Info(L"RunAction: File backuped a deleted (filePath: %ls)", _filePath.c_str());
}

void DeleteFileAction::RollbackAction()
{
    const std::wstring relative = RelativePath(L"RollbackAction");
    const std::wstring dataPath = _maintenancePtr->GetBackupRoot(false);
    if (dataPath.empty()) {
        m_log.Error(L"RollbackAction: Backup of file doesn't exists");
        ThrowIMException(100);
    }
    File backup;
    backup.SetFromPath(dataPath + kBackupFolder + L"/" + relative);
    if (!backup.Exists()) {
        m_log.Error(L"RollbackAction: Backup of file doesn't exists");
        ThrowIMException(100);
    }
    const Permissions dacl = BackupPermissions(m_log);
    CheckBackupItem(backup, dacl, m_log);
    // A backup made before attributes were recorded has no record: the file
    // comes back with the copy's mode.
    File record;
    record.SetFromPath(dataPath + kAttributesFolder + L"/" + relative);
    const bool recorded = record.Exists();
    if (recorded)
        CheckBackupItem(record, dacl, m_log);

    const File restored = backup.CopyTo(_maintenancePtr->GetProgramFolder().GetFullPath() + relative);
    if (recorded)
        FileAttributes::Load(ActionPathText(record.GetFullPath())).Apply(ActionPathText(restored.GetFullPath()));
    m_log.Info(L"RollbackAction: File rollbacked (filePath: %ls)", _filePath.c_str());
}

} // namespace QelMaintenance
