// A file that the caller of the root worker names (an installer package and
// its signature, the manifest, the delete list, a staged file): opened by a
// process that has become the caller (its user, group and groups, so that
// root reads nothing the caller could not; platform/UserProcess.h), which
// hands root the descriptor, without following a link
// in its last part and without blocking, and kept only when it is a regular
// file of a file system that stores files (not proc, sysfs, tracefs,
// debugfs, devtmpfs or another of their kind) within a size bound. Its
// bytes are read before a deadline.
#pragma once

#include <platform/FileLock.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace QelMaintenance {

class CallerFile {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // How long the reading of the files of one request may take in all.
    static constexpr std::chrono::seconds kReadTime{300};

    // 0, or errno: that of open() (ELOOP for a link), EINVAL (the
    // platform's kNotRegularFile) for anything but a regular file of a
    // storing file system, EFBIG when it is larger than `limit`, EPERM when
    // the caller's identity cannot be taken. `uid` 0 opens as root.
    int Open(const std::string& path, uid_t uid, uint64_t limit);
    // The same for a path below an open folder, reached through no link
    // at all and never leaving it.
    int OpenBelow(int folder, const std::string& relative, uid_t uid, uint64_t limit);
    // OpenBelow for each of `relatives` (with the limit of the same place),
    // opened by one process of the caller's for as many as it may hand over
    // at once (kFilesAtOnce): `results` holds OpenBelow's result for each,
    // `files` the file where it is 0.
    static constexpr size_t kFilesAtOnce = 64;
    static void OpenAllBelow(int folder, const std::vector<std::string>& relatives, uid_t uid,
                             const std::vector<uint64_t>& limits, std::vector<int>& results,
                             std::vector<CallerFile>& files);
    // The folder itself as the caller, never through a link in its last
    // part: 0 or errno.
    static int OpenFolder(const std::string& path, uid_t uid, qelwin::FileDescriptor& folder);
    uint64_t Size() const { return m_size; }
    int Descriptor() const { return m_fd.Get(); }

    // Its bytes into the new file `to` (never a link there), mode 0700 when
    // the file is executable by its owner, else 0600: 0 and the bytes
    // copied, or errno (EFBIG when it grew past the open's limit or past
    // `most`, ETIMEDOUT past the deadline); nothing is left at `to` on
    // failure.
    int CopyTo(const std::string& to, Deadline deadline, uint64_t most = UINT64_MAX, uint64_t* copiedBytes = nullptr);

    // While one lives, an open or read of the caller's files that is
    // still blocked at `deadline` ends the process (SIGALRM, at its
    // default action): a file system whose calls never return (a user's
    // own FUSE daemon) keeps no root worker for good. Used only where an
    // end of the process leaves nothing that a rollback would not restore.
    class TimeLimit {
    public:
        explicit TimeLimit(Deadline deadline);
        ~TimeLimit();
        TimeLimit(const TimeLimit&) = delete;
        TimeLimit& operator=(const TimeLimit&) = delete;
    };

private:
    int Take(int fd, uint64_t limit);

    qelwin::FileDescriptor m_fd;
    uint64_t m_size = 0;
    uint64_t m_limit = 0;
    mode_t m_mode = 0;
};

} // namespace QelMaintenance
