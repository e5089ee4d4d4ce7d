#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

void FileOwner::Apply(const std::string& path) const
{
    if (given && chown(path.c_str(), uid, gid) != 0) {
        // As above.
    }
}

int LockExclusive(const std::string& lockPath, mode_t mode, FileDescriptor& lock, const FileOwner& owner)
{
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    lock.Reset(fd);
    owner.Apply(fd);
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace qelwin
