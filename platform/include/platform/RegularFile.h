// Files read from folders that other users or programs can write: a FIFO or
// a device put there under the file's name would block open() or read()
// forever, so the file is opened without blocking and kept only when it is
// a regular file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace qelwin {

// errno of a name that exists but is not a regular file.
constexpr int kNotRegularFile = EINVAL;

// Opens `path` read-only (close-on-exec) without blocking; the descriptor,
// or -1 with errno (kNotRegularFile when it is a FIFO, a device, a folder or
// a socket). `info` (may be null) receives the file's status.
int OpenRegularFile(const std::string& path, struct stat* info = nullptr);
// The same with the access flags of open() (O_WRONLY, O_CREAT, O_TRUNC,
// O_APPEND, ...); a file it creates gets mode 0644 before the umask.
int OpenRegularFile(const std::string& path, int flags, struct stat* info);

// Reads a whole regular file of at most `limit` bytes (EFBIG beyond,
// kNotRegularFile for anything else but a regular file), opened as
// OpenRegularFile does; no copy of what was read is left in memory given
// back (key files are read with it). 0 or errno.
int ReadWholeFile(const std::string& path, size_t limit, std::string& content);

} // namespace qelwin
