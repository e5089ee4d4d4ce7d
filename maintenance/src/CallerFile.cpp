#include "maintenance/CallerFile.h"

#include <platform/RegularFile.h>
#include <platform/UserProcess.h>
#include <platform/WriteAll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <linux/magic.h>
#include <linux/openat2.h>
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
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
const char kOpenTask[] = "caller-open";

// In the caller's own process: opens "file" <path>, "below" <relative> (of
// the folder handed over) or "folder" <path> and hands the descriptor over;
// the result is 0 or errno. "below-all" <relative>...: each of them, its
// errno (0 when opened) a value each, the descriptors of those opened in
// their order.
int OpenAsTheCaller(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    if (request.arguments.size() > 1 && request.arguments[0] == "below-all" && request.files.size() == 1) {
        for (size_t i = 1; i < request.arguments.size(); ++i) {
            const int fd = OpenBeneath(request.files[0], request.arguments[i], kReadFlags);
            reply.values.push_back(std::to_string(fd < 0 ? errno : 0));
            if (fd >= 0)
                reply.files.emplace_back(fd);
        }
        return 0;
    }
    if (request.arguments.size() != 2)
        return EINVAL;
    const std::string& kind = request.arguments[0];
    const std::string& path = request.arguments[1];
    int fd = -1;
    if (kind == "file")
        fd = ::open(path.c_str(), kReadFlags);
    else if (kind == "folder")
        fd = ::open(path.c_str(), kFolderFlags);
    else if (kind == "below" && request.files.size() == 1)
        fd = OpenBeneath(request.files[0], path, kReadFlags);
    else
        return EINVAL;
    if (fd < 0)
        return errno;
    reply.files.emplace_back(fd);
    return 0;
}

[[maybe_unused]] const bool g_openTaskKnown = (qelwin::RegisterUserTask(kOpenTask, &OpenAsTheCaller), true);

// The open task `request` run by a process of the caller's (this process
// for its own user): 0 and that process' reply, or EPERM when no process of
// the caller's could answer (ETIMEDOUT when it did not in time).
int AskCaller(uid_t uid, const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    if (uid == ::geteuid()) {
        reply.status = OpenAsTheCaller(request, reply);
        return 0;
    }
    const int started = qelwin::RunAsUser(uid, kOpenTask, request, reply);
    return started == 0 ? 0 : started == ETIMEDOUT ? ETIMEDOUT : EPERM;
}

// The descriptor the caller's process opened, or errno: that of the open,
// or AskCaller's.
int OpenAs(uid_t uid, const char* kind, const std::string& path, int folder, qelwin::FileDescriptor& out)
{
    qelwin::UserTaskRequest request{{kind, path}, {}};
    if (folder >= 0)
        request.files.push_back(folder);
    qelwin::UserTaskReply reply;
    if (const int failure = AskCaller(uid, request, reply); failure != 0)
        return failure;
    if (reply.status != 0)
        return reply.status;
    if (reply.files.size() != 1)
        return EPERM;
    out = std::move(reply.files[0]);
    return 0;
}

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
    if (const int error = OpenAs(uid, "folder", name, -1, folder); error != 0)
        return error;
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
    qelwin::FileDescriptor opened;
    if (const int error = OpenAs(uid, "file", path, -1, opened); error != 0)
        return error;
    return Take(opened.Release(), limit);
}

int CallerFile::OpenBelow(int folder, const std::string& relative, uid_t uid, uint64_t limit)
{
    m_fd.Reset(-1);
    qelwin::FileDescriptor opened;
    if (const int error = OpenAs(uid, "below", relative, folder, opened); error != 0)
        return error;
    return Take(opened.Release(), limit);
}

void CallerFile::OpenAllBelow(int folder, const std::vector<std::string>& relatives, uid_t uid,
                              const std::vector<uint64_t>& limits, std::vector<int>& results,
                              std::vector<CallerFile>& files)
{
    results.assign(relatives.size(), EPERM);
    files.clear();
    files.resize(relatives.size());
    if (limits.size() != relatives.size())
        return;
    for (size_t start = 0; start < relatives.size(); start += kFilesAtOnce) {
        const size_t end = std::min(relatives.size(), start + kFilesAtOnce);
        qelwin::UserTaskRequest request{{"below-all"}, {folder}};
        request.arguments.insert(request.arguments.end(), relatives.begin() + static_cast<long>(start),
                                 relatives.begin() + static_cast<long>(end));
        qelwin::UserTaskReply reply;
        int failure = AskCaller(uid, request, reply);
        if (failure == 0 && (reply.status != 0 || reply.values.size() != end - start))
            failure = EPERM;
        size_t next = 0;
        for (size_t i = start; i < end && failure == 0; ++i) {
            const int error = std::atoi(reply.values[i - start].c_str());
            if (error != 0)
                results[i] = error;
            else if (next < reply.files.size())
                results[i] = files[i].Take(reply.files[next++].Release(), limits[i]);
        }
        for (size_t i = start; i < end && failure != 0; ++i)
            results[i] = failure;
    }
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

int CallerFile::CopyTo(const std::string& to, Deadline deadline, uint64_t most, uint64_t* copiedBytes)
{
    const uint64_t bound = std::min(m_limit, most);
    if (copiedBytes)
        *copiedBytes = 0;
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
        if (copied > bound)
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
    else if (copiedBytes)
        *copiedBytes = copied;
    return error;
}

} // namespace QelMaintenance
