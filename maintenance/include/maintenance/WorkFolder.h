// The root worker's own folders, which no caller names and no other user
// can reach: "<ProgramData>/qel-maintenance", the worker's alone (mode 0700,
// not a link, in a folder only its owner writes), holding
//   - "products/<SHA-1 of the program folder's path>": the backups of one
//     program folder (the tree, the files the pre-upgrade actions took and
//     the attributes of both), with the mark of a complete backup;
//   - "staged": the package of the current run, copied from the caller's
//     folder and checked there;
//   - "lock": taken by one run at a time.
#pragma once

#include <platform/FileLock.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace QelMaintenance {

class WorkFolder {
public:
    // A staged file, and all files of a package, as the upgrade library
    // bounds its downloads.
    static constexpr uint64_t kStagedFileLimit = 256u << 20;
    static constexpr uint64_t kStagedTotalLimit = 1ull << 30;

    // The folder, made when missing; 153 when it, or its parent, is not
    // the worker's alone.
    static std::string Root();
    // The backups' folder of a program folder (its full path), made when
    // `create` is set; "" when it does not exist. 153 as for Root.
    static std::string ProductFolder(const std::wstring& programFolder, bool create);
    // True when `path` is a folder (or, with `folder` false, a regular
    // file) of the worker's alone: its owner, not a link, no access for
    // group or others.
    static bool IsOwnAlone(const std::string& path, bool folder);
    // A file name for any text (a path of any length): the lower-case
    // hexadecimal SHA-1 of its bytes.
    static std::string NameOf(const std::string& text);

    // One run at a time. A run that finds the lock taken waits for it up
    // to kWait, then is refused (100) with the log line of `operation`.
    class RunLock {
    public:
        static constexpr std::chrono::seconds kWait{180};
        explicit RunLock(const wchar_t* operation);
        RunLock(const RunLock&) = delete;
        RunLock& operator=(const RunLock&) = delete;

    private:
        qelwin::FileDescriptor m_fd;
    };
};

} // namespace QelMaintenance
