// The root worker's own folders, which no caller names and no other user
// can reach: "<ProgramData>/qel-maintenance", the worker's alone (mode 0700,
// not a link, in a folder only its owner writes), holding
//   - "products/<SHA-1 of the program folder's path>": the backups of one
//     program folder (the tree, the files the pre-upgrade actions took and
//     the attributes of both), with the mark of a complete backup;
//   - "staged": the package of the current run, copied from the caller's
//     folder and checked there;
//   - "lock": held by the one run in progress, until its process ends;
//   - "queue/<number>": the runs waiting for it, one ticket each, served
//     in the order of their numbers: root's runs before users' runs, each
//     in the order of their arrival;
//   - "callers/<uid>": held by the one run of a caller that has not yet
//     come to its turn (the service refuses another while it is held).
#pragma once

#include <platform/FileLock.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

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

    // One run at a time, root's runs (`rootsRun`) before the users' that
    // wait, each in the order they arrive: waits for this process's turn up
    // to kWait (root's: longer than a user's run can hold it, by
    // UserRunTime), then is refused (100) with the log line of `operation`.
    // The turn is held until the process ends, so that the next run starts
    // only once this one has gone; the caller's waiting slot
    // (TakeCallerSlot) is given up as the turn comes. From the turn on, the
    // tasks of users' processes (platform/UserProcess.h) and the reading of
    // their files end by RunDeadline: a run whose user stalls them fails,
    // is rolled back by root alone and ends.
    static constexpr std::chrono::seconds kWait{180};
    static void TakeRunTurn(const wchar_t* operation, bool rootsRun);
    // How long the users' part of a run may take in all once it has its
    // turn: kUserRunTime, or less where the machine setting
    // "UserRunSeconds" says so (a number of seconds, 1 or more; a larger
    // one is not taken).
    static constexpr std::chrono::seconds kUserRunTime{120};
    static std::chrono::seconds UserRunTime();
    // The end of the users' part of this process's run; the clock's last
    // time before its turn.
    static std::chrono::steady_clock::time_point RunDeadline();

    // The service's hold on the one waiting run of the caller `uid`: true
    // when it was free and `slot` now holds it; false when a run of that
    // caller holds it (or it cannot be had).
    static bool TakeCallerSlot(uid_t uid, qelwin::FileDescriptor& slot);
    // Runs `start` (the start of the worker) with the held slot handed to
    // the program it starts (inherited, named in its environment); the
    // service's own descriptor is closed then.
    static void StartWithCallerSlot(qelwin::FileDescriptor& slot, const std::function<void()>& start);
    // In the worker: takes over the slot the service handed on, if any (it
    // is then not passed to the programs the worker starts); the run holds
    // it until its turn comes or the process ends.
    static void AdoptCallerSlot();
};

} // namespace QelMaintenance
