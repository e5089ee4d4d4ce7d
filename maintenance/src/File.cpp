#include "maintenance/File.h"
#include "maintenance/IMException.h"

#include <platform/FileVersion.h>
#include <platform/LastError.h>
#include <platform/RegularFile.h>
#include <platform/ReplacingFile.h>
#include <platform/TextConv.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

std::string U8(const std::wstring& text)
{
    return qelwin::WideToUtf8Lossy(text);
}

int LastError()
{
    return static_cast<int>(qelwin::GetLastError());
}

// The mode of an installed file: that of the file it replaces, else 0755
// or 0644 by the source's executable bits; never writable by group or
// others, whatever the stager gave its copy.
mode_t InstalledMode(const std::string& to, mode_t source)
{
    struct stat replaced {};
    if (::lstat(to.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        return replaced.st_mode & 07777 & ~static_cast<mode_t>(022);
    return (source & 0111) != 0 ? 0755 : 0644;
}

// Copies the regular file `from` over `to` (ReplacingFile: written whole
// beside it, then renamed into place); errno on failure, nothing left
// behind. A source larger than `limit` is not copied (EFBIG).
int CopyBytes(const std::string& from, const std::string& to, bool install, uint64_t limit)
{
    struct stat info {};
    const int in = qelwin::OpenRegularFile(from, O_RDONLY | O_NOFOLLOW, &info);
    if (in < 0)
        return errno;
    if (static_cast<uint64_t>(info.st_size) > limit) {
        ::close(in);
        return EFBIG;
    }
    qelwin::ReplaceOptions options;
    options.mode = install ? InstalledMode(to, info.st_mode)
                           : info.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    // An installed file is the worker's (root's), group and owner alike.
    if (install)
        options.owner = qelwin::FileOwner{true, ::geteuid(), ::getegid()};
    qelwin::ReplacingFile out(to, options);
    if (!out.Open()) {
        const int error = errno;
        ::close(in);
        return error;
    }
    uint64_t copied = 0;
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        // The file grew after it was sized.
        copied += static_cast<uint64_t>(n);
        if (copied > limit) {
            error = EFBIG;
            break;
        }
        if (!out.Write(buffer, static_cast<size_t>(n))) {
            error = errno ? errno : EIO;
            break;
        }
    }
    ::close(in);
    if (error == 0 && !out.Commit())
        error = errno ? errno : EIO;
    return error;
}

} // namespace

File::File() : m_log(L"File") {}

File::File(const std::wstring& parentPath, const std::wstring& name)
    : m_parentPath(parentPath), m_name(name), m_log(L"File")
{
}

File::File(const File& other) : m_parentPath(other.m_parentPath), m_name(other.m_name), m_log(L"File") {}

File& File::operator=(const File& other)
{
    m_parentPath = other.m_parentPath;
    m_name = other.m_name;
    return *this;
}

void File::SetFromPath(const std::wstring& path)
{
    const size_t last = path.rfind(L'/');
    m_parentPath = last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
    m_name = last == std::wstring::npos ? path : path.substr(last + 1);
}

void File::RequireName(const wchar_t* operation) const
{
    if (m_name.empty()) {
        m_log.Error(L"%ls: Filename not set.", operation);
        ThrowIMException(100);
    }
}

bool File::Exists() const
{
    RequireName(L"Exists");
    const int fd = qelwin::OpenRegularFile(U8(GetFullPath()));
    if (fd >= 0)
        ::close(fd);
    m_log.Info(L"Exists: File existence checked. (filename: %ls, path: %ls, exists: %ls)", m_name.c_str(),
               m_parentPath.c_str(), fd >= 0 ? L"true" : L"false");
    return fd >= 0;
}

Sha1Hash File::GetSha1Hash() const
{
    RequireName(L"GetSha1Hash");
    Sha1Hash hash;
    hash.CalcFromFile(GetFullPath());
    m_log.Info(L"GetSha1Hash: File hash calculated. (filename: %ls, path: %ls, hash: %hs)", m_name.c_str(),
               m_parentPath.c_str(), hash.Print().c_str());
    return hash;
}

Version File::GetVersion() const
{
    RequireName(L"GetVersion");
    qelwin::FileVersionInfo info;
    const int fd = qelwin::OpenRegularFile(U8(GetFullPath()));
    if (fd < 0) {
        qelwin::SetLastErrorFromErrno(errno);
        m_log.Error(L"GetVersion: GetFileVersionInfoW failed (filename: %ls, path: %ls, lastError: %d).",
                    m_name.c_str(), m_parentPath.c_str(), LastError());
        ThrowIMException(130);
    }
    ::close(fd);
    if (!qelwin::ReadFileVersionNote(U8(GetFullPath()), info)) {
        m_log.Error(L"GetVersion: GetFileVersionInfoSizeW returned 0. (filename: %ls, path: %ls).", m_name.c_str(),
                    m_parentPath.c_str());
        ThrowIMException(130);
    }
    return MakeVersion(info.file[0], info.file[1], info.file[2], info.file[3]);
}

void File::SetPermissions(const Permissions& dacl) const
{
    RequireName(L"SetPermissions");
    dacl.SavePermissionsToFile(GetFullPath());
}

Permissions File::GetPermissions() const
{
    RequireName(L"GetPermissions");
    Permissions dacl;
    dacl.LoadPermissionsFromFile(GetFullPath());
    return dacl;
}

void File::Delete() const
{
    RequireName(L"Delete");
    if (::unlink(U8(GetFullPath()).c_str()) != 0) {
        qelwin::SetLastErrorFromErrno(errno);
        m_log.Error(L"Delete: DeleteFileW failed (filename: %ls, path: %ls, lastError: %d).", m_name.c_str(),
                    m_parentPath.c_str(), LastError());
        ThrowIMException(131);
    }
}

File File::CopyTo(const std::wstring& targetParentPath, const std::wstring& targetName, uint64_t limit) const
{
    return Copy(targetParentPath, targetName, false, limit);
}

File File::InstallTo(const std::wstring& targetParentPath, const std::wstring& targetName, uint64_t limit) const
{
    return Copy(targetParentPath, targetName, true, limit);
}

File File::Copy(const std::wstring& targetParentPath, const std::wstring& targetName, bool install,
                uint64_t limit) const
{
    RequireName(L"CopyTo");
    File target(targetParentPath, targetName.empty() ? m_name : targetName);
    const int error = CopyBytes(U8(GetFullPath()), U8(target.GetFullPath()), install, limit);
    if (error != 0) {
        qelwin::SetLastErrorFromErrno(error);
        m_log.Error(L"CopyTo: CopyFileW failed (filename: %ls, path: %ls, copyFilename:%ls, copyPath: %ls, "
                    L"lastError: %d).",
                    m_name.c_str(), m_parentPath.c_str(), target.m_name.c_str(), target.m_parentPath.c_str(),
                    LastError());
        ThrowIMException(131);
    }
    return target;
}

File File::CopyTo(const std::wstring& targetPath) const
{
    File target;
    target.SetFromPath(targetPath);
    return CopyTo(target.m_parentPath, target.m_name);
}

} // namespace QelMaintenance
