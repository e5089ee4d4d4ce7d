#include "platform/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"
#include "platform/WriteAll.h"

namespace qelwin {
namespace {

constexpr int kNameAttempts = 64;

std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash + 1);
}

// A short name in the destination's folder (a long destination name plus
// a suffix could pass the name limit); O_EXCL keeps it to this call.
std::string NewName(const std::string& destination)
{
    static std::atomic<unsigned long> counter{0};
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long stamp = static_cast<unsigned long>(now.tv_nsec) ^ (counter.fetch_add(1) << 20);
    return FolderPart(destination) + ".qel-new-" + std::to_string(getpid()) + "-" + std::to_string(stamp);
}

} // namespace

ReplacingFile::ReplacingFile(std::string destination) : destination_(std::move(destination)) {}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open()
{
    Discard();
    if (destination_.empty()) {
        errno = ENOENT;
        return false;
    }
    // A link keeps pointing at the file it named.
    struct stat link {};
    if (lstat(destination_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(destination_.c_str(), resolved) != nullptr)
            destination_ = resolved;
    }
    struct stat existing {};
    bool exists = false;
    // Asked without truncating: a destination the caller may not write,
    // or one that is no regular file, stays as it is.
    const int probe = OpenRegularFile(destination_, O_WRONLY, &existing);
    if (probe >= 0) {
        close(probe);
        exists = true;
    } else if (errno != ENOENT) {
        return false;
    }
    // A file with other hard links, or one in a folder where nothing new
    // can be made, keeps its identity: the content is gathered aside and
    // copied into it once whole.
    if (exists && existing.st_nlink > 1)
        return OpenAside();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = NewName(destination_);
        fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            break;
        }
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS))
            return OpenAside();
        if (errno != EEXIST)
            return false;
    }
    if (fd_ < 0)
        return false;
    if (exists) {
        if (fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            // Only the owner's group may be given by an ordinary caller.
            (void)fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
        }
        fchmod(fd_, existing.st_mode & 07777);
    }
    return true;
}

bool ReplacingFile::OpenAside()
{
    const char* folder = getenv("TMPDIR");
    const std::string base = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    fd_ = open(base.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        std::string name = base + "/.replacing.XXXXXX";
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            return false;
        unlink(name.c_str());
    }
    aside_ = true;
    return true;
}

bool ReplacingFile::CopyAsideIn()
{
    if (lseek(fd_, 0, SEEK_SET) != 0)
        return false;
    const int target = OpenRegularFile(destination_, O_WRONLY | O_TRUNC, nullptr);
    if (target < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    while (ok) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = WriteAll(target, buffer, static_cast<size_t>(got));
    }
    const int error = errno;
    if (close(target) != 0 && ok)
        return false;
    errno = error;
    return ok;
}

bool ReplacingFile::Commit()
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    int error = 0;
    if (aside_) {
        if (!CopyAsideIn())
            error = errno != 0 ? errno : EIO;
    } else if (fsync(fd_) != 0) {
        error = errno;
    }
    if (close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    if (error == 0 && !aside_ && rename(temporary_.c_str(), destination_.c_str()) != 0)
        error = errno;
    if (error != 0) {
        Discard();
        errno = error;
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFile::Discard()
{
    const int saved = errno;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    aside_ = false;
    errno = saved;
}

bool ReplaceFileContent(const std::string& path, const void* data, size_t size)
{
    ReplacingFile file(path);
    if (!file.Open())
        return false;
    if (size != 0 && !WriteAll(file.Descriptor(), data, size)) {
        const int error = errno != 0 ? errno : EIO;
        file.Discard();
        errno = error;
        return false;
    }
    return file.Commit();
}

} // namespace qelwin
