#include "maintenance/Directory.h"
#include "maintenance/IMException.h"
#include "maintenance/Trash.h"

#include <platform/Folders.h>
#include <platform/LastError.h>
#include <platform/TextConv.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {

const wchar_t kFolderIdProgramData[] = L"{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}";

namespace {

std::string U8(const std::wstring& text)
{
    return qelwin::WideToUtf8Lossy(text);
}

int LastError()
{
    return static_cast<int>(qelwin::GetLastError());
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path) == 0 ? 0 : errno;
}

} // namespace

Directory::Directory() : m_log(L"Directory") {}

Directory::Directory(const std::wstring& parentPath, const std::wstring& name)
    : m_parentPath(parentPath), m_name(name), m_log(L"Directory")
{
}

Directory::Directory(const Directory& other)
    : m_parentPath(other.m_parentPath), m_name(other.m_name), m_files(other.m_files), m_subdirs(other.m_subdirs),
      m_links(other.m_links), m_scanned(other.m_scanned), m_log(L"Directory")
{
}

Directory& Directory::operator=(const Directory& other)
{
    m_parentPath = other.m_parentPath;
    m_name = other.m_name;
    m_files = other.m_files;
    m_subdirs = other.m_subdirs;
    m_links = other.m_links;
    m_scanned = other.m_scanned;
    return *this;
}

void Directory::Clear()
{
    m_parentPath.clear();
    m_name.clear();
    m_files.clear();
    m_subdirs.clear();
    m_links.clear();
    m_scanned = false;
}

void Directory::SetFromPath(const std::wstring& path)
{
    Clear();
    std::wstring text = path;
    if (!text.empty() && text.back() == L'/')
        text.pop_back();
    const size_t last = text.rfind(L'/');
    m_parentPath = last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
    m_name = last == std::wstring::npos ? text : text.substr(last + 1);
}

void Directory::SetSpecialFolder(const std::wstring& folderId)
{
    if (folderId != kFolderIdProgramData) {
        m_log.Error(L"SetSpecialFolder: SHGetKnownFolderPath failed. (hr: %d)", static_cast<int>(0x80070002u));
        ThrowIMException(138);
    }
    SetFromPath(qelwin::Utf8ToWideLossy(qelwin::ProgramDataFolder()));
}

void Directory::RequireName(const wchar_t* operation) const
{
    if (m_name.empty()) {
        m_log.Error(L"%ls: Dirname not set.", operation);
        ThrowIMException(100);
    }
}

bool Directory::Exists() const
{
    RequireName(L"Exists");
    struct stat info {};
    const bool exists = ::stat(U8(GetFullPath()).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    m_log.Info(L"Exists: Directory existence checked. (dirname: %ls, path: %ls, exists: %ls)", m_name.c_str(),
               m_parentPath.c_str(), exists ? L"true" : L"false");
    return exists;
}

void Directory::SetPermissions(const Permissions& dacl) const
{
    RequireName(L"SetPermissions");
    dacl.SavePermissionsToFile(m_parentPath + m_name);
}

Permissions Directory::GetPermissions() const
{
    RequireName(L"GetPermissions");
    Permissions dacl;
    dacl.LoadPermissionsFromFile(m_parentPath + m_name);
    return dacl;
}

void Directory::Create(const std::wstring& parentPath, const std::wstring& name)
{
    Clear();
    m_parentPath = parentPath;
    m_name = name;
    Create();
}

void Directory::Create()
{
    RequireName(L"Create");
    const std::string path = U8(m_parentPath + m_name);
    if (::mkdir(path.c_str(), 0755) == 0)
        return;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        m_log.Info(L"Create: Directory already exists. (path: %ls, dirname: %ls)", m_parentPath.c_str(),
                   m_name.c_str());
        return;
    }
    qelwin::SetLastErrorFromErrno(error);
    m_log.Error(L"Create: CreateDirectoryW failed. (path: %ls, dirname: %ls, lastError: %d)", m_parentPath.c_str(),
                m_name.c_str(), LastError());
    ThrowIMException(134);
}

void Directory::Delete(bool permanent) const
{
    RequireName(L"Delete");
    const std::wstring from = m_parentPath + m_name;
    m_log.Info(L"Delete: Delete directory (pszFrom: %ls).", from.c_str());
    int ret = 0;
    struct stat info {};
    if (::lstat(U8(from).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        ret = ENOTDIR;
    else if (permanent)
        ret = ::nftw(U8(from).c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : (errno ? errno : EIO);
    else
        ret = MoveToTrash(U8(from));
    if (ret != 0) {
        m_log.Error(L"Delete: SHFileOperation failed (ret: %d)", ret);
        ThrowIMException(133);
    }
}

void Directory::ScanDir()
{
    RequireName(L"ScanDir");
    m_files.clear();
    m_subdirs.clear();
    m_links.clear();
    m_scanned = false;
    const std::wstring path = GetFullPath();
    const int fd = ::open(U8(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (folder == nullptr) {
        qelwin::SetLastErrorFromErrno(errno);
        if (fd >= 0)
            ::close(fd);
        m_log.Error(L"ScanDir: FindFirstFileW failed. (path: %ls, dirname: %ls, lastError: %d)", m_parentPath.c_str(),
                    m_name.c_str(), LastError());
        ThrowIMException(135);
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            break;
        }
        const std::wstring wide = qelwin::Utf8ToWideLossy(name);
        if (S_ISLNK(info.st_mode)) {
            m_links.emplace_back(path, wide);
            m_log.Info(L"ScanDir: Link found. (path: %ls, dirname: %ls, foundLinkname: %ls)", m_parentPath.c_str(),
                       m_name.c_str(), wide.c_str());
        } else if (S_ISDIR(info.st_mode)) {
            m_subdirs.emplace_back(path, wide);
            m_log.Info(L"ScanDir: Directory found. (path: %ls, dirname: %ls, foundDirname: %ls)", m_parentPath.c_str(),
                       m_name.c_str(), wide.c_str());
        } else {
            m_files.emplace_back(path, wide);
            m_log.Info(L"ScanDir: File found. (path: %ls, dirname: %ls, foundFilename: %ls)", m_parentPath.c_str(),
                       m_name.c_str(), wide.c_str());
        }
    }
    ::closedir(folder);
    if (error != 0) {
        qelwin::SetLastErrorFromErrno(error);
        m_log.Error(L"ScanDir: Error occured. (path: %ls, dirname: %ls, lastError: %d)", m_parentPath.c_str(),
                    m_name.c_str(), LastError());
        ThrowIMException(135);
    }
    m_scanned = true;
}

const std::vector<File>& Directory::GetFiles()
{
    if (!m_scanned)
        ScanDir();
    return m_files;
}

const std::vector<Directory>& Directory::GetSubdirs()
{
    if (!m_scanned)
        ScanDir();
    return m_subdirs;
}

const std::vector<File>& Directory::GetLinks()
{
    if (!m_scanned)
        ScanDir();
    return m_links;
}

void Directory::CopyContentTo(Directory& target, const Permissions* apply, const Permissions* expected,
                              const Sid* owner, bool ownerCheck)
{
    RequireName(L"CopyContentTo");
    if (!target.Exists()) {
        m_log.Error(L"CopyContentTo: Target dir doesn't exists. (targetPath: %ls, targetDirname: %ls)",
                    target.m_parentPath.c_str(), target.m_name.c_str());
        ThrowIMException(100);
    }
    try {
        CopyTree(target, apply, expected, owner, ownerCheck);
    } catch (const IMException& e) {
        m_log.Error(L"CopyContentTo: Copy dir failed. Exception occured. (targetPath: %ls, targetDirname: %ls, exCode: "
                    L"%d, exText: %ls)",
                    target.m_parentPath.c_str(), target.m_name.c_str(), e.GetErrorNumber(),
                    e.GetErrorDescription().c_str());
        ThrowIMException(136);
    }
}

void Directory::CopyTree(Directory& target, const Permissions* apply, const Permissions* expected, const Sid* owner,
                         bool ownerCheck)
{
    const std::vector<File> files = GetFiles();
    for (const File& file : files) {
        if (expected != nullptr && !file.GetPermissions().EqualPermissions(*expected)) {
            m_log.Error(L"CopyContentTo: Permissions of file doesn't equals to expected permissions. Hack attempt? "
                        L"(filename: %ls)",
                        file.GetFullPath().c_str());
            ThrowIMException(153);
        }
        if (ownerCheck && Permissions::GetFileOwner(file.GetFullPath()) != Sid::Administrators()) {
            m_log.Error(L"CopyContentTo: Owner of backup file is not BA. Hack attempt? (filename: %ls)",
                        file.GetFullPath().c_str());
            ThrowIMException(153);
        }
        const File copy = file.CopyTo(target.GetFullPath(), std::wstring());
        if (apply != nullptr)
            copy.SetPermissions(*apply);
        if (owner != nullptr)
            Permissions::SetFileOwner(*owner, copy.GetFullPath());
    }
    for (const File& link : m_links)
        m_log.Warning(L"CopyContentTo: Symbolic link skipped. (filename: %ls)", link.GetFullPath().c_str());
    const std::vector<Directory> subdirs = m_subdirs;
    for (Directory subdir : subdirs) {
        const std::wstring path = subdir.m_parentPath + subdir.m_name;
        if (expected != nullptr && !subdir.GetPermissions().EqualPermissions(*expected)) {
            m_log.Error(L"CopyContentTo: Permissions of directory doesn't equals to expected permissions. Hack "
                        L"attempt? (dirname: %ls)",
                        path.c_str());
            ThrowIMException(153);
        }
        if (ownerCheck && Permissions::GetFileOwner(path) != Sid::Administrators()) {
            m_log.Error(L"CopyContentTo: Owner of backup subdir is not BA. Hack attempt? (dirname: %ls)",
                        path.c_str());
            ThrowIMException(153);
        }
        Directory copy;
        copy.Create(target.GetFullPath(), subdir.m_name);
        if (apply != nullptr)
            copy.SetPermissions(*apply);
        if (owner != nullptr)
            Permissions::SetFileOwner(*owner, copy.m_parentPath + copy.m_name);
        subdir.CopyContentTo(copy, apply, expected, owner, ownerCheck);
    }
}

} // namespace QelMaintenance
