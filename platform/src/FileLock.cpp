/*
 * Owns file descriptors and takes flock locks on lock files. OpenLockFile creates or opens the
 * file and checks what it got, then LockExclusive waits for the lock, which is held through the
 * descriptor in `lock`. A failure returns an error value and leaves `lock` empty.
 */
#include "platform/FileLock.h"

#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelwin {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        close(m_fd);
}

void FileDescriptor::Reset(int fd)
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

void FileOwner::Apply(int fd) const
{
    if (given && fchown(fd, uid, gid) != 0) {
        // The file stays the process' own; its owner can still read it.
    }
}

int OpenLockFile(const std::string& lockPath, mode_t mode, FileDescriptor& lock, const FileOwner& owner)
{
    lock.Reset(-1);
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A file removed between the two opens is made again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool created = true;
        // O_EXCL shows whether this call made the file; only then is `owner` applied below.
        int fd = open(lockPath.c_str(), kFlags | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = open(lockPath.c_str(), kFlags);
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0)
            return errno;
        lock.Reset(fd);
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            const int error = errno;
            lock.Reset(-1);
            return error;
        }
        // A link count other than 1 means a second name for some file, or a file already removed,
        // whose lock newcomers would not see.
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
            lock.Reset(-1);
            return kNotRegularFile;
        }
        if (created)
            owner.Apply(fd);
        return 0;
    }
    return ENOENT;
}

int LockExclusive(const std::string& lockPath, mode_t mode, FileDescriptor& lock, const FileOwner& owner)
{
    if (int rc = OpenLockFile(lockPath, mode, lock, owner); rc != 0)
        return rc;
    // A signal interrupts the wait with EINTR, which only starts it again.
    while (flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            lock.Reset(-1);
            return error;
        }
    }
    return 0;
}

} // namespace qelwin
