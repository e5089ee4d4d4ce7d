// One registry root file: read by any number of processes at once, changed
// by one at a time (an exclusive lock on "<file>.lock"), each change written
// whole to a temporary file, flushed and renamed over the old one, so that
// the file is always either the old or the new content.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <time.h>

#include "FileReplace.h"
#include "RegistryTree.h"

namespace qelwin {

class RegistryFile {
public:
    // `privateToUser`: the file and its folder are readable by their owner
    // only. `owner`: the user the file belongs to when it is not the process'.
    // `base` (a folder above `path`, that user's home): below it, where that
    // user may place links and FIFOs, the folders and the file are reached
    // through no link, and the file is taken only when it is a regular file
    // with one name.
    RegistryFile(std::string path, bool privateToUser, FileOwner owner = {}, std::string base = {});

    // The current content (a missing file is an empty root). ERROR_SUCCESS,
    // ERROR_BADDB for a damaged file (logged with its path, never
    // rewritten), or the Windows code of a read failure. `rootOwned` (may be
    // null) tells whether others than root could have written the content
    // read: the file is not owned by root, or its group or others may write
    // it. False for a missing file.
    int32_t Read(std::shared_ptr<const RegistryNode>& root, bool* foreignWritable = nullptr);

    // Under the lock: reads the file again, lets `change` alter the tree and
    // writes it when `change` succeeded and reported a change.
    using Change = std::function<int32_t(RegistryNode& root, bool& changed)>;
    int32_t Modify(const Change& change);

    // Whether this process may change the file: the folder it lives in (or
    // the nearest one that exists) takes new files and the writers' lock
    // opens for writing.
    bool MayWrite() const;

    const std::string& Path() const { return m_path; }

private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{}; // also moves with the owner and the mode
        bool operator==(const Stamp& other) const;
    };
    int32_t Load(int fd, const Stamp& stamp, std::shared_ptr<const RegistryNode>& root);
    // Under m_mutex; without `mayUseCache` the file is parsed again. `file`
    // is the path to read (Place's).
    int32_t ReadLocked(const std::string& file, bool mayUseCache, std::shared_ptr<const RegistryNode>& root,
                       bool* foreignWritable = nullptr);
    // The path by which the file is reached: m_path, or below a base the
    // file's folder held open in `folder` (made when `create`). 0 or errno.
    int Place(bool create, FileDescriptor& folder, std::string& file) const;

    std::string m_path;
    bool m_private;
    FileOwner m_owner;
    std::string m_base;
    std::mutex m_mutex;
    bool m_cacheValid = false;
    Stamp m_cachedStamp;
    int32_t m_cachedResult = 0;
    std::shared_ptr<const RegistryNode> m_cachedRoot;
};

// The process' one object for the file at `path`.
RegistryFile& RegistryFileAt(const std::string& path, bool privateToUser, const FileOwner& owner = {},
                             const std::string& base = {});

// Called with 1, 2, ... before each step of writing a change (lock, read,
// every 4 KiB written, flush, rename, folder flush); lets tests stop a
// writer at any point.
void SetRegistryCommitStepHook(void (*hook)(int step));

} // namespace qelwin
