// The writers' lock of the file-backed stand-ins (registry, certificate
// stores, settings files): an exclusive lock on a lock file beside the data,
// taken around every read-merge-replace so that no writer loses another's
// change. Results are errno values (0: success).
#pragma once

#include <string>
#include <sys/types.h>

namespace qelwin {

// Closes the descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    int Get() const { return m_fd; }
    void Reset(int fd);
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The user the files and folders made belong to, when the process (as
// root) writes them for another user; by default they are the process'.
struct FileOwner {
    bool given = false;
    uid_t uid = 0;
    gid_t gid = 0;
    // Through the descriptor: a path could be swapped meanwhile.
    void Apply(int fd) const;
};

// Opens the lock file `lockPath` for a lock (flock), the one way every
// lock file of the tree is opened: never through a link (ELOOP), never
// waiting on a FIFO, kept only when it is a regular file with one link
// (kNotRegularFile, EINVAL, otherwise: nothing is locked through a name the
// file has elsewhere); made with `mode` when missing, and only a file this
// call made gets `owner`.
int OpenLockFile(const std::string& lockPath, mode_t mode, FileDescriptor& lock, const FileOwner& owner = {});

// Takes the exclusive lock on `lockPath` (OpenLockFile), waiting for it;
// `lock` holds it until it is closed.
int LockExclusive(const std::string& lockPath, mode_t mode, FileDescriptor& lock, const FileOwner& owner = {});

} // namespace qelwin
