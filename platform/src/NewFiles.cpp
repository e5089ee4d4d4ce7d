#include "NewFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qelwin {
namespace {

constexpr char kNewPrefix[] = ".qel-new-";
constexpr char kOldPrefix[] = ".qel-old-";
constexpr int kNameAttempts = 64;
constexpr size_t kCopyBlock = 65536;
// What one writer does for those gone before it: a folder that others may
// fill with names costs every writer the same bounded work, and the next
// writer of the process reads on where it stopped.
constexpr int kScanEntries = 4096;
constexpr int kScanChecks = 32;
constexpr size_t kScanFolders = 64;
constexpr char kAccessList[] = "system.posix_acl_access";

// "<prefix><pid>-<n>": short, so that it fits wherever the destination's
// own name does.
std::string UniqueName(const std::string& folder, const char* prefix)
{
    static std::atomic<unsigned long> counter{0};
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long n = static_cast<unsigned long>(now.tv_nsec) ^ (counter.fetch_add(1) << 20);
    return folder + "/" + prefix + std::to_string(getpid()) + "-" + std::to_string(n);
}

// The writer's pid in a new file's name, 0 for any other name.
pid_t WriterOf(const char* name)
{
    const size_t prefix = sizeof kNewPrefix - 1;
    if (std::strncmp(name, kNewPrefix, prefix) != 0)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(name + prefix, &end, 10);
    if (errno != 0 || end == name + prefix || *end != '-' || pid <= 0 || end[1] == '\0')
        return 0;
    for (const char* rest = end + 1; *rest != '\0'; ++rest)
        if (*rest < '0' || *rest > '9')
            return 0;
    return static_cast<pid_t>(pid);
}

// A writer holds the lock on its new file while it works on it; a file
// whose lock is free and whose writer's pid is gone is left by a writer
// that was killed. Another user's file is its owner's to clear.
bool LeftByGoneWriter(int folder, const char* name, pid_t writer)
{
    if (writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
        return false;
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool gone = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                      flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return gone;
}

// The umask as the kernel reports it; only where it does not (no /proc),
// changed for as short as the two calls take: a file another thread makes
// meanwhile gets a narrower mode, never a wider one.
mode_t UmaskOfProcess()
{
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool reported = false;
        while (!reported && std::fgets(line, sizeof line, status) != nullptr)
            reported = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (reported)
            return static_cast<mode_t>(value & 0777);
    }
    static std::mutex reading;
    std::lock_guard<std::mutex> hold(reading);
    const mode_t mask = umask(077);
    umask(mask);
    return mask & 0777;
}

// Where the process' last scan of a folder stopped.
class ScanPositions {
public:
    using Folder = std::pair<dev_t, ino_t>;
    long Take(const Folder& folder)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto found = positions_.find(folder);
        return found == positions_.end() ? 0 : found->second;
    }
    // 0 (or none known): the scan reached the folder's end, the next
    // starts over.
    void Keep(const Folder& folder, long position)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (position <= 0) {
            positions_.erase(folder);
            return;
        }
        if (positions_.size() >= kScanFolders && positions_.count(folder) == 0)
            positions_.clear();
        positions_[folder] = position;
    }

private:
    std::mutex mutex_;
    std::map<Folder, long> positions_;
};

ScanPositions& Positions()
{
    static ScanPositions* positions = new ScanPositions;
    return *positions;
}

} // namespace

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

int MakeNewFile(const std::string& folder, std::string& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = UniqueName(folder, kNewPrefix);
        const int fd =
            open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        name = std::move(candidate);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void RemoveStaleNewFiles(const std::string& folder)
{
    const int saved = errno;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        errno = saved;
        return;
    }
    struct stat self {};
    const bool known = fstat(dirfd(dir), &self) == 0;
    const ScanPositions::Folder key{self.st_dev, self.st_ino};
    if (const long position = known ? Positions().Take(key) : 0; position != 0)
        seekdir(dir, position);
    int checks = 0;
    bool ended = false;
    for (int entries = 0; entries < kScanEntries && checks < kScanChecks; ++entries) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            ended = true;
            break;
        }
        const pid_t writer = WriterOf(entry->d_name);
        struct stat info {};
        if (writer == 0 || fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        ++checks;
        if (LeftByGoneWriter(dirfd(dir), entry->d_name, writer))
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    if (known)
        Positions().Keep(key, ended ? 0 : telldir(dir));
    closedir(dir);
    errno = saved;
}

namespace {

// Gives the file `name` a further name ".qel-old-<pid>-<n>" in its folder by
// `rename` or `link` (rename(2) and link(2) results).
template <typename NameIt>
std::string NameAside(const std::string& name, NameIt nameIt)
{
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : name.substr(0, slash);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string aside = UniqueName(folder, kOldPrefix);
        if (nameIt(aside))
            return aside;
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

} // namespace

bool KeepAsideAs(const std::string& name, const std::string& aside)
{
    if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL || link(name.c_str(), aside.c_str()) != 0)
        return false;
    // A file system without the no-replace rename.
    unlink(name.c_str());
    return true;
}

std::string KeepAside(const std::string& name)
{
    return NameAside(name, [&name](const std::string& aside) { return KeepAsideAs(name, aside); });
}

std::string LinkAside(const std::string& name)
{
    return NameAside(name, [&name](const std::string& aside) { return link(name.c_str(), aside.c_str()) == 0; });
}

mode_t ModeOfNewFile(const std::string& folder, mode_t mode)
{
    // Made the way open(2) makes a file, so that the umask and the folder's
    // default ACL apply; the file has no name and is gone when closed.
    const int saved = errno;
    const int made = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
    struct stat info {};
    const bool known = made >= 0 && fstat(made, &info) == 0;
    if (made >= 0)
        close(made);
    errno = saved;
    return known ? info.st_mode & 0777 : mode & 0777 & ~UmaskOfProcess();
}

bool ReadAccessList(const std::string& path, bool follow, std::string& list)
{
    list.clear();
    const auto get = follow ? getxattr : lgetxattr;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(path.c_str(), kAccessList, nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP;
        list.resize(static_cast<size_t>(size));
        const ssize_t got = get(path.c_str(), kAccessList, &list[0], list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            return true;
        }
        list.clear();
        if (errno != ERANGE)
            return errno == ENODATA || errno == ENOTSUP;
    }
    errno = ERANGE;
    return false;
}

bool GiveAccessList(int fd, const std::string& list)
{
    if (!list.empty())
        return fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0;
    return fremovexattr(fd, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

bool CopyContentOver(int from, int to, off_t size, const std::function<void()>& step)
{
    static_assert(kCopyBlock <= 1 << 20, "a block lives on the stack");
    char block[kCopyBlock];
    for (off_t done = 0; done < size;) {
        if (step)
            step();
        const size_t want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(sizeof block), size - done));
        const ssize_t got = pread(from, block, want, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = pwrite(to, block + put, static_cast<size_t>(got - put), done + put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            put += n;
        }
        done += got;
    }
    return ftruncate(to, size) == 0 && fsync(to) == 0;
}

} // namespace qelwin
