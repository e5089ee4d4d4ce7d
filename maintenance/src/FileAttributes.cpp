#include "maintenance/FileAttributes.h"
#include "maintenance/IMException.h"
#include "maintenance/Logger.h"

#include <platform/LastError.h>
#include <platform/RegularFile.h>
#include <platform/ReplacingFile.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

constexpr size_t kMaxRecord = 65536;

const Logger& AttributesLog()
{
    static const Logger log(L"FileAttributes");
    return log;
}

// A regular file or a folder, links not followed.
int OpenFileOrFolder(const std::string& path, struct stat* info)
{
    struct stat probe {};
    if (::lstat(path.c_str(), &probe) == 0 && S_ISDIR(probe.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && info != nullptr && ::fstat(fd, info) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return qelwin::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, info);
}

[[noreturn]] void FailAttributes(const wchar_t* operation, const std::string& path, int32_t code)
{
    const int error = errno;
    qelwin::SetLastErrorFromErrno(error);
    AttributesLog().Error(L"%ls failed. (filename: %hs, lastError: %d)", operation, path.c_str(),
                static_cast<int>(qelwin::GetLastError()));
    ThrowIMException(code);
}

} // namespace

FileAttributes FileAttributes::Read(const std::string& path)
{
    struct stat info {};
    const int fd = OpenFileOrFolder(path, &info);
    if (fd < 0)
        FailAttributes(L"Read", path, 127);
    acl_t acl = acl_get_fd(fd);
    ::close(fd);
    if (acl == nullptr)
        FailAttributes(L"Read", path, 127);
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    acl_free(acl);
    if (text == nullptr)
        FailAttributes(L"Read", path, 127);
    FileAttributes attributes;
    attributes.m_owner = info.st_uid;
    attributes.m_group = info.st_gid;
    attributes.m_mode = info.st_mode & 07777;
    attributes.m_acl = text;
    acl_free(text);
    return attributes;
}

FileAttributes FileAttributes::Load(const std::string& recordPath)
{
    const int fd = qelwin::OpenRegularFile(recordPath, O_RDONLY | O_NOFOLLOW, nullptr);
    if (fd < 0)
        FailAttributes(L"Load", recordPath, 100);
    std::string content;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() < kMaxRecord)
        content.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    std::istringstream in(content);
    FileAttributes attributes;
    unsigned long owner = 0, group = 0, mode = 0;
    std::string acl;
    if (got < 0 || content.size() >= kMaxRecord || !(in >> owner >> group >> std::oct >> mode >> acl) ||
        mode > 07777) {
        errno = EINVAL;
        FailAttributes(L"Load", recordPath, 100);
    }
    acl_t parsed = acl_from_text(acl.c_str());
    if (parsed == nullptr)
        FailAttributes(L"Load", recordPath, 100);
    acl_free(parsed);
    attributes.m_owner = static_cast<uid_t>(owner);
    attributes.m_group = static_cast<gid_t>(group);
    attributes.m_mode = static_cast<mode_t>(mode);
    attributes.m_acl = acl;
    return attributes;
}

void FileAttributes::Save(const std::string& recordPath) const
{
    std::ostringstream out;
    out << m_owner << ' ' << m_group << ' ' << std::oct << m_mode << ' ' << m_acl << '\n';
    const std::string text = out.str();
    // A record is root's alone, and whole or absent after any failure.
    qelwin::ReplaceOptions options;
    options.mode = 0600;
    if (!qelwin::ReplaceFileContent(recordPath, text.data(), text.size(), options))
        FailAttributes(L"Save", recordPath, 128);
}

void FileAttributes::Apply(const std::string& path) const
{
    struct stat info {};
    const int fd = OpenFileOrFolder(path, &info);
    if (fd < 0)
        FailAttributes(L"Apply", path, 128);
    acl_t acl = acl_from_text(m_acl.c_str());
    // Owner first: changing it may clear the set-id bits the mode restores.
    const bool ok = acl != nullptr && ::fchown(fd, m_owner, m_group) == 0 && acl_set_fd(fd, acl) == 0 &&
                    ::fchmod(fd, m_mode) == 0;
    const int error = errno;
    if (acl != nullptr)
        acl_free(acl);
    ::close(fd);
    if (!ok) {
        errno = error;
        FailAttributes(L"Apply", path, 128);
    }
}

} // namespace QelMaintenance
