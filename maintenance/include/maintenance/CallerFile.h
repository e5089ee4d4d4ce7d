// A file that the caller of the root worker names (an installer package and
// its signature, the manifest, the delete list, a staged file): opened and
// read by a process that has become the caller (its user, group and groups,
// so that root reads nothing the caller could not; platform/UserProcess.h),
// without following a link in its last part and without blocking, and
// taken only when it is a regular file of a file system that stores files
// (not proc, sysfs, tracefs, debugfs, devtmpfs, a user's FUSE daemon or
// another of their kind) within a size bound. That process sends its bytes
// through the socket root made into a file of root's own (in memory); root
// never holds a descriptor the caller's process opened, so that no close of
// root's waits on a user's file system daemon.
#pragma once

#include <platform/FileLock.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace QelMaintenance {

// A folder of the caller's as the caller's process found it: for the
// worker's own user a descriptor of its own; for another user its path and
// identity (device, inode), which that user's processes open again and
// check, so that every file below it is read from the very folder.
class CallerFolder {
public:
    // The worker's own descriptor of it (its own user's folder only), -1
    // for another user's.
    int Get() const { return m_fd.Get(); }

private:
    friend class CallerFile;
    std::string m_path;
    uid_t m_uid = 0;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    qelwin::FileDescriptor m_fd;
};

class CallerFile {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // How long the reading of the files of one request may take in all.
    static constexpr std::chrono::seconds kReadTime{300};

    // 0, or errno: that of open() (ELOOP for a link), EINVAL (the
    // platform's kNotRegularFile) for anything but a regular file of a
    // storing file system, EFBIG when it is larger than `limit`, EPERM when
    // the caller's identity cannot be taken (ETIMEDOUT when its process did
    // not answer in time). `uid` 0 reads as root.
    int Open(const std::string& path, uid_t uid, uint64_t limit);
    // The same for a path below the caller's folder, reached through no
    // link at all and never leaving it (ESTALE when the folder at its path
    // is no longer the one opened).
    int OpenBelow(const CallerFolder& folder, const std::string& relative, uid_t uid, uint64_t limit);
    // OpenBelow for each of `relatives` (with the limit of the same place),
    // read by one process of the caller's for as many as it may send at
    // once (kFilesAtOnce), all of them together within `most` (EFBIG for
    // the first past it): `results` holds OpenBelow's result for each,
    // `files` the file where it is 0.
    static constexpr size_t kFilesAtOnce = 64;
    static void OpenAllBelow(const CallerFolder& folder, const std::vector<std::string>& relatives, uid_t uid,
                             const std::vector<uint64_t>& limits, std::vector<int>& results,
                             std::vector<CallerFile>& files, uint64_t most = UINT64_MAX);
    // The folder itself as the caller, never through a link in its last
    // part, on a storing file system: 0 or errno.
    static int OpenFolder(const std::string& path, uid_t uid, CallerFolder& folder);
    uint64_t Size() const { return m_size; }
    // Root's own copy of its bytes, read from its start.
    int Descriptor() const { return m_fd.Get(); }

    // Its bytes into the new file `to` (never a link there), mode 0700 when
    // the file was executable by its owner, else 0600: 0 and the bytes
    // copied, or errno (EFBIG when they are more than `most`, ETIMEDOUT
    // past the deadline); nothing is left at `to` on failure.
    int CopyTo(const std::string& to, Deadline deadline, uint64_t most = UINT64_MAX, uint64_t* copiedBytes = nullptr);

    // While one lives, an open or read of root's own files for a root
    // caller that is still blocked at `deadline` ends the process
    // (SIGALRM, at its default action): a file system whose calls never
    // return keeps no root worker for good. Used only where an end of the
    // process leaves nothing that a rollback would not restore.
    class TimeLimit {
    public:
        explicit TimeLimit(Deadline deadline);
        ~TimeLimit();
        TimeLimit(const TimeLimit&) = delete;
        TimeLimit& operator=(const TimeLimit&) = delete;
    };

private:
    // `names` (paths, or relatives below `folder`) read as `uid`, each into
    // a file of root's own: OpenAllBelow's results and files.
    static void ReadAll(const CallerFolder* folder, const std::vector<std::string>& names, uid_t uid,
                        const std::vector<uint64_t>& limits, uint64_t most, std::vector<int>& results,
                        std::vector<CallerFile>& files);

    qelwin::FileDescriptor m_fd;
    uint64_t m_size = 0;
    mode_t m_mode = 0;
};

} // namespace QelMaintenance
