// Whole-file replacement for the file-backed stand-ins: a new content is
// written to a temporary file beside the old one, flushed and renamed over
// it, so that readers and a later crash see either the old or the new file.
// Results are errno values (0: success).
#pragma once

#include <functional>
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
    int Get() const { return m_fd; }
    void Reset(int fd);

private:
    int m_fd;
};

std::string FolderOf(const std::string& path);

// The user the files and folders made belong to, when the process (as
// root) writes them for another user; by default they are the process'.
struct FileOwner {
    bool given = false;
    uid_t uid = 0;
    gid_t gid = 0;
    void Apply(int fd) const;
    void Apply(const std::string& path) const;
};

// Creates the folder and the missing ones above it.
int MakeFolders(const std::string& folder, mode_t mode, const FileOwner& owner = {});

// Takes the exclusive lock on `lockPath` (created when missing), waiting for
// it; `lock` holds it until it is closed.
int LockExclusive(const std::string& lockPath, mode_t mode, FileDescriptor& lock, const FileOwner& owner = {});

// Reads a whole file of at most `limit` bytes (EFBIG beyond).
int ReadWholeFile(const std::string& path, size_t limit, std::string& content);

// Replaces `path` by `content` with permissions `mode`. `step` (may be
// empty) runs before every 4 KiB written and before the flush, the rename
// and the flush of the folder. Callers hold their writers' lock.
int ReplaceFile(const std::string& path, const std::string& content, mode_t mode,
                const std::function<void()>& step = {}, const FileOwner& owner = {});

// Removes the temporary files that killed writers left beside `path`
// (to be called under the writers' lock).
void RemoveStaleTemporaries(const std::string& path);

} // namespace qelwin
