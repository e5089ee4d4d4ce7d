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
#include <sys/mman.h>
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
const char kFolderTask[] = "caller-folder";
const char kReadTask[] = "caller-read";

// The folder at `path` (never through a link in its last part) when it is
// on a storing file system: 0 or errno.
int OpenStoredFolder(std::string path, qelwin::FileDescriptor& folder, struct stat& info)
{
    // A trailing slash would have the last link followed.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    folder.Reset(::open(path.c_str(), kFolderFlags));
    if (folder.Get() < 0)
        return errno;
    // Nothing below a folder of the kernel's views, or of a user's own file
    // system daemon, is looked up.
    if (::fstat(folder.Get(), &info) != 0 || !IsStoredFile(folder.Get(), info)) {
        folder.Reset(-1);
        return qelwin::kNotRegularFile;
    }
    return 0;
}

// Where the bytes of the files read go, one place each: the room it has
// (its own bound and what is left of the total), and the sending.
struct Destination {
    uint64_t (*room)(void* context, size_t file);
    bool (*send)(void* context, size_t file, const char* data, size_t size);
    void* context;
};

// One file (at `name`, below `folder` unless that is -1) sent to `to` as
// the file `index`: 0 and its mode, or errno.
int SendFile(int folder, const std::string& name, size_t index, const Destination& to, mode_t& mode)
{
    const qelwin::FileDescriptor fd(folder < 0 ? ::open(name.c_str(), kReadFlags)
                                               : OpenBeneath(folder, name, kReadFlags));
    if (fd.Get() < 0)
        return errno;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode) || !IsStoredFile(fd.Get(), info))
        return qelwin::kNotRegularFile;
    const uint64_t room = to.room(to.context, index);
    if (static_cast<uint64_t>(info.st_size) > room)
        return EFBIG;
    mode = info.st_mode;
    std::vector<char> block(kBlock);
    uint64_t sent = 0;
    while (true) {
        const ssize_t got = ::read(fd.Get(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EAGAIN ? ETIMEDOUT : errno;
        if (got == 0)
            return 0;
        // A file that grew past its bound since it was sized.
        sent += static_cast<uint64_t>(got);
        if (sent > room)
            return EFBIG;
        if (!to.send(to.context, index, block.data(), static_cast<size_t>(got)))
            return EPIPE;
    }
}

// Each of `names` sent as the file of its place: its errno and its mode,
// two texts each, into `values`.
void SendFiles(int folder, const std::vector<std::string>& names, const Destination& to,
               std::vector<std::string>& values)
{
    for (size_t i = 0; i < names.size(); ++i) {
        mode_t mode = 0;
        const int error = SendFile(folder, names[i], i, to, mode);
        values.push_back(std::to_string(error));
        values.push_back(std::to_string(error == 0 ? mode : 0));
    }
}

// In the caller's own process: "caller-folder" <path>: the folder's device
// and inode as texts, or errno.
int FindFolderAsTheCaller(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    if (request.arguments.size() != 1)
        return EINVAL;
    qelwin::FileDescriptor folder;
    struct stat info {};
    if (const int error = OpenStoredFolder(request.arguments[0], folder, info); error != 0)
        return error;
    reply.values = {std::to_string(info.st_dev), std::to_string(info.st_ino)};
    return 0;
}

// In the caller's own process: "caller-read" "file" <path>, or "below"
// <folder> <device> <inode> <relative>...: each file's bytes into the
// caller's sink of its place (SendFiles' texts), or errno for all (ESTALE:
// the folder at that path is another one now).
int ReadAsTheCaller(const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply)
{
    const std::vector<std::string>& words = request.arguments;
    const Destination sinks{[](void*, size_t file) { return qelwin::UserTaskSinkRoom(file); },
                            [](void*, size_t file, const char* data, size_t size) {
                                return qelwin::SendToUserTaskSink(file, data, size);
                            },
                            nullptr};
    if (words.size() == 2 && words[0] == "file") {
        SendFiles(-1, {words[1]}, sinks, reply.values);
        return 0;
    }
    if (words.size() < 5 || words[0] != "below")
        return EINVAL;
    qelwin::FileDescriptor folder;
    struct stat info {};
    if (const int error = OpenStoredFolder(words[1], folder, info); error != 0)
        return error;
    if (std::to_string(info.st_dev) != words[2] || std::to_string(info.st_ino) != words[3])
        return ESTALE;
    SendFiles(folder.Get(), std::vector<std::string>(words.begin() + 4, words.end()), sinks, reply.values);
    return 0;
}

[[maybe_unused]] const bool g_tasksKnown = (qelwin::RegisterUserTask(kFolderTask, &FindFolderAsTheCaller),
                                            qelwin::RegisterUserTask(kReadTask, &ReadAsTheCaller), true);

// A task run by a process of the caller's: 0 and its reply, or EPERM when
// no process of the caller's could answer (ETIMEDOUT when it did not in
// time).
int AskCaller(uid_t uid, const char* task, const qelwin::UserTaskRequest& request, qelwin::UserTaskReply& reply,
              qelwin::UserTaskSinks* sinks)
{
    const int started = qelwin::RunAsUser(uid, task, request, reply, qelwin::kUserTaskTime, sinks);
    return started == 0 ? 0 : started == ETIMEDOUT ? ETIMEDOUT : EPERM;
}

// This process' own files, read by itself into its sinks, within the same
// bounds as a caller's process.
struct OwnSinks {
    qelwin::UserTaskSinks* sinks;
    uint64_t total = 0;
};

uint64_t OwnRoom(void* context, size_t file)
{
    const OwnSinks& own = *static_cast<OwnSinks*>(context);
    return std::min(own.sinks->limits[file] - own.sinks->written[file], own.sinks->total - own.total);
}

bool OwnSend(void* context, size_t file, const char* data, size_t size)
{
    OwnSinks& own = *static_cast<OwnSinks*>(context);
    if (size > OwnRoom(context, file) ||
        ::pwrite(own.sinks->files[file], data, size, static_cast<off_t>(own.sinks->written[file])) !=
            static_cast<ssize_t>(size))
        return false;
    own.sinks->written[file] += size;
    own.total += size;
    return true;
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

int CallerFile::OpenFolder(const std::string& path, uid_t uid, CallerFolder& folder)
{
    folder = CallerFolder();
    folder.m_path = path;
    folder.m_uid = uid;
    if (uid == ::geteuid()) {
        struct stat info {};
        if (const int error = OpenStoredFolder(path, folder.m_fd, info); error != 0)
            return error;
        folder.m_device = info.st_dev;
        folder.m_inode = info.st_ino;
        return 0;
    }
    qelwin::UserTaskReply reply;
    if (const int failure = AskCaller(uid, kFolderTask, {{path}, {}}, reply, nullptr); failure != 0)
        return failure;
    if (reply.status != 0)
        return reply.status;
    if (reply.values.size() != 2)
        return EPERM;
    folder.m_device = std::strtoull(reply.values[0].c_str(), nullptr, 10);
    folder.m_inode = std::strtoull(reply.values[1].c_str(), nullptr, 10);
    return 0;
}

void CallerFile::ReadAll(const CallerFolder* folder, const std::vector<std::string>& names, uid_t uid,
                         const std::vector<uint64_t>& limits, uint64_t most, std::vector<int>& results,
                         std::vector<CallerFile>& files)
{
    results.assign(names.size(), EPERM);
    files.clear();
    files.resize(names.size());
    if (limits.size() != names.size() || names.size() > kFilesAtOnce ||
        (folder && (folder->m_uid != uid || (uid == ::geteuid() && folder->m_fd.Get() < 0))))
        return;
    std::vector<qelwin::FileDescriptor> copies;
    qelwin::UserTaskSinks sinks;
    sinks.limits = limits;
    sinks.total = most;
    for (size_t i = 0; i < names.size(); ++i) {
        copies.emplace_back(::memfd_create("caller-file", MFD_CLOEXEC));
        if (copies.back().Get() < 0)
            return;
        sinks.files.push_back(copies.back().Get());
    }
    qelwin::UserTaskReply reply;
    int failure = 0;
    if (uid == ::geteuid()) {
        sinks.written.assign(names.size(), 0);
        OwnSinks own{&sinks};
        SendFiles(folder ? folder->m_fd.Get() : -1, names, Destination{&OwnRoom, &OwnSend, &own}, reply.values);
    } else {
        qelwin::UserTaskRequest request;
        if (folder)
            request.arguments = {"below", folder->m_path, std::to_string(folder->m_device),
                                 std::to_string(folder->m_inode)};
        else
            request.arguments = {"file"};
        request.arguments.insert(request.arguments.end(), names.begin(), names.end());
        failure = AskCaller(uid, kReadTask, request, reply, &sinks);
        if (failure == 0 && reply.status != 0)
            failure = reply.status;
    }
    if (failure == 0 && reply.values.size() != 2 * names.size())
        failure = EPERM;
    for (size_t i = 0; i < names.size(); ++i) {
        results[i] = failure != 0 ? failure : std::atoi(reply.values[2 * i].c_str());
        if (results[i] != 0)
            continue;
        files[i].m_fd = std::move(copies[i]);
        files[i].m_size = sinks.written[i];
        files[i].m_mode = static_cast<mode_t>(std::strtoul(reply.values[2 * i + 1].c_str(), nullptr, 10));
    }
}

int CallerFile::Open(const std::string& path, uid_t uid, uint64_t limit)
{
    std::vector<int> results;
    std::vector<CallerFile> files;
    ReadAll(nullptr, {path}, uid, {limit}, UINT64_MAX, results, files);
    *this = std::move(files[0]);
    return results[0];
}

int CallerFile::OpenBelow(const CallerFolder& folder, const std::string& relative, uid_t uid, uint64_t limit)
{
    std::vector<int> results;
    std::vector<CallerFile> files;
    ReadAll(&folder, {relative}, uid, {limit}, UINT64_MAX, results, files);
    *this = std::move(files[0]);
    return results[0];
}

void CallerFile::OpenAllBelow(const CallerFolder& folder, const std::vector<std::string>& relatives, uid_t uid,
                              const std::vector<uint64_t>& limits, std::vector<int>& results,
                              std::vector<CallerFile>& files, uint64_t most)
{
    results.assign(relatives.size(), EPERM);
    files.clear();
    files.resize(relatives.size());
    if (limits.size() != relatives.size())
        return;
    for (size_t start = 0; start < relatives.size(); start += kFilesAtOnce) {
        const size_t end = std::min(relatives.size(), start + kFilesAtOnce);
        std::vector<int> batchResults;
        std::vector<CallerFile> batch;
        ReadAll(&folder, std::vector<std::string>(relatives.begin() + static_cast<long>(start),
                                                  relatives.begin() + static_cast<long>(end)),
                uid, std::vector<uint64_t>(limits.begin() + static_cast<long>(start),
                                           limits.begin() + static_cast<long>(end)),
                most, batchResults, batch);
        for (size_t i = start; i < end; ++i) {
            results[i] = batchResults[i - start];
            if (results[i] == 0)
                most -= std::min(most, batch[i - start].Size());
            files[i] = std::move(batch[i - start]);
        }
    }
}

int CallerFile::CopyTo(const std::string& to, Deadline deadline, uint64_t most, uint64_t* copiedBytes)
{
    const uint64_t bound = most;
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
