#include "maintenance/CallerFile.h"

#include <platform/RegularFile.h>
#include <platform/WriteAll.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

// File systems whose files are the kernel's views, not stored bytes: a read
// of one may block for good or never end.
const unsigned long kViewFileSystems[] = {
    PROC_SUPER_MAGIC,   SYSFS_MAGIC,    TRACEFS_MAGIC,      DEBUGFS_MAGIC,       SECURITYFS_MAGIC,
    CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, PSTOREFS_MAGIC, BPF_FS_MAGIC,       EFIVARFS_MAGIC,
    SELINUX_MAGIC,      SMACK_MAGIC,    BINFMTFS_MAGIC,     DEVPTS_SUPER_MAGIC,  NSFS_MAGIC,
    0x65735546 /* fuse */, 0x65735543 /* fusectl */, 0x62656570 /* configfs */, 0x19800202 /* mqueue */,
};

// devtmpfs reports tmpfs' magic: its mounts are told by their type's name.
bool IsOnDevtmpfs(dev_t device)
{
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::string line; std::getline(mounts, line);) {
        // "id parent major:minor root point options [tags] - type source ..."
        size_t field = line.find(' ');
        field = field == std::string::npos ? field : line.find(' ', field + 1);
        if (field == std::string::npos || line.compare(field + 1, numbers.size() + 1, numbers + " ") != 0)
            continue;
        const size_t type = line.find(" - ");
        if (type != std::string::npos && line.compare(type + 3, 9, "devtmpfs ") == 0)
            return true;
    }
    return false;
}

bool IsStoredFile(int fd, const struct stat& info)
{
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0)
        return false;
    for (const unsigned long type : kViewFileSystems)
        if (static_cast<unsigned long>(system.f_type) == type)
            return false;
    return !((static_cast<unsigned long>(system.f_type) == TMPFS_MAGIC ||
              static_cast<unsigned long>(system.f_type) == RAMFS_MAGIC) &&
             IsOnDevtmpfs(info.st_dev));
}

// The caller's file-system identity while it lives: its user, its primary
// group and its groups, as a login of it would have them.
class AsCaller {
public:
    // Nothing changes for the process' own user.
    explicit AsCaller(uid_t uid) : m_uid(uid == ::geteuid() ? 0 : uid)
    {
        if (m_uid == 0)
            return;
        m_savedCount = ::getgroups(0, nullptr);
        m_saved.resize(m_savedCount > 0 ? static_cast<size_t>(m_savedCount) : 0);
        if (m_savedCount < 0 || ::getgroups(m_savedCount, m_saved.data()) != m_savedCount)
            return;
        gid_t gid = 65534;
        std::vector<gid_t> groups;
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
            gid = found->pw_gid;
            int count = 64;
            groups.resize(static_cast<size_t>(count));
            if (::getgrouplist(found->pw_name, gid, groups.data(), &count) < 0) {
                groups.resize(static_cast<size_t>(count));
                if (::getgrouplist(found->pw_name, gid, groups.data(), &count) < 0)
                    count = 0;
            }
            groups.resize(static_cast<size_t>(count));
        }
        if (::setgroups(groups.size(), groups.data()) != 0)
            return;
        m_groupsChanged = true;
        ::setfsgid(gid);
        ::setfsuid(uid);
        m_taken = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == uid &&
                  static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == gid;
    }
    ~AsCaller()
    {
        if (m_uid == 0)
            return;
        ::setfsuid(::geteuid());
        ::setfsgid(::getegid());
        if (m_groupsChanged)
            ::setgroups(m_saved.size(), m_saved.data());
    }
    AsCaller(const AsCaller&) = delete;
    AsCaller& operator=(const AsCaller&) = delete;
    bool Taken() const { return m_uid == 0 || m_taken; }

private:
    uid_t m_uid;
    int m_savedCount = 0;
    std::vector<gid_t> m_saved;
    bool m_groupsChanged = false;
    bool m_taken = false;
};

constexpr size_t kBlock = 65536;


// openat2()'s way below a folder: no link followed, nothing outside it.
int OpenBeneath(int folder, const std::string& relative, int flags)
{
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return static_cast<int>(fd);
    // An older kernel: no link in the last part at least.
    return ::openat(folder, relative.c_str(), flags | O_NOFOLLOW);
}

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

CallerFile::TimeLimit::TimeLimit(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>(std::max<long long>(1, static_cast<long long>(left.count()) + 1)));
}

CallerFile::TimeLimit::~TimeLimit()
{
    ::alarm(0);
}

int CallerFile::OpenFolder(const std::string& path, uid_t uid, qelwin::FileDescriptor& folder)
{
    std::string name = path;
    // A trailing slash would have the last link followed.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const AsCaller caller(uid);
    if (!caller.Taken())
        return EPERM;
    folder.Reset(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0)
        return errno;
    // Nothing below a folder of the kernel's views, or of a user's own
    // file system daemon, is looked up.
    struct stat info {};
    if (::fstat(folder.Get(), &info) != 0 || !IsStoredFile(folder.Get(), info)) {
        folder.Reset(-1);
        return qelwin::kNotRegularFile;
    }
    return 0;
}

int CallerFile::Open(const std::string& path, uid_t uid, uint64_t limit)
{
    m_fd.Reset(-1);
    const AsCaller caller(uid);
    if (!caller.Taken())
        return EPERM;
    const int fd = ::open(path.c_str(), kReadFlags);
    return fd < 0 ? errno : Take(fd, limit);
}

int CallerFile::OpenBelow(int folder, const std::string& relative, uid_t uid, uint64_t limit)
{
    m_fd.Reset(-1);
    const AsCaller caller(uid);
    if (!caller.Taken())
        return EPERM;
    const int fd = OpenBeneath(folder, relative, kReadFlags);
    return fd < 0 ? errno : Take(fd, limit);
}

int CallerFile::Take(int fd, uint64_t limit)
{
    m_fd.Reset(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode) || !IsStoredFile(fd, info)) {
        m_fd.Reset(-1);
        return qelwin::kNotRegularFile;
    }
    if (static_cast<uint64_t>(info.st_size) > limit) {
        m_fd.Reset(-1);
        return EFBIG;
    }
    m_size = static_cast<uint64_t>(info.st_size);
    m_limit = limit;
    m_mode = info.st_mode;
    return 0;
}

int CallerFile::CopyTo(const std::string& to, Deadline deadline)
{
    const mode_t mode = (m_mode & S_IXUSR) != 0 ? 0700 : 0600;
    const qelwin::FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.Get() < 0)
        return errno;
    int error = ::fchmod(out.Get(), mode) != 0 ? errno : 0;
    if (error == 0 && ::lseek(m_fd.Get(), 0, SEEK_SET) != 0)
        error = errno;
    std::vector<char> block(kBlock);
    uint64_t copied = 0;
    while (error == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            error = ETIMEDOUT;
            break;
        }
        const ssize_t got = ::read(m_fd.Get(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno == EAGAIN ? ETIMEDOUT : errno;
            break;
        }
        if (got == 0)
            break;
        copied += static_cast<uint64_t>(got);
        if (copied > m_limit)
            error = EFBIG;
        // Blocks of zeros stay holes, as in a sparse file.
        else if (std::all_of(block.data(), block.data() + got, [](char c) { return c == 0; }))
            error = ::lseek(out.Get(), got, SEEK_CUR) < 0 ? errno : 0;
        else if (!qelwin::WriteAll(out.Get(), block.data(), static_cast<size_t>(got)))
            error = errno != 0 ? errno : EIO;
    }
    if (error == 0 && ::ftruncate(out.Get(), static_cast<off_t>(copied)) != 0)
        error = errno;
    if (error != 0)
        ::unlink(to.c_str());
    return error;
}

} // namespace QelMaintenance
