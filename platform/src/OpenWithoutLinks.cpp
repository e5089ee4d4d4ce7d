/*
 * Opens paths through openat2 with symbolic links refused in every component, and builds on that
 * to walk from "/" down to a directory, checking owner and mode on the same descriptor from which
 * the next step is opened, so that a rename between check and open cannot swap what was checked.
 */
#include "platform/OpenWithoutLinks.h"
#include "platform/FileLock.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qelwin {

int OpenWithoutLinks(int folder, const std::string& path, int flags, bool beneath)
{
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (beneath ? RESOLVE_BENEATH : 0);
    return static_cast<int>(::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how));
}

bool IsRootsAllTheWay(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    std::vector<std::string> parts;
    for (size_t start = path.find_first_not_of('/'); start != std::string::npos;
         start = path.find_first_not_of('/', start)) {
        const size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end;
    }
    FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0;; ++i) {
        struct stat info {};
        if (folder.Get() < 0 || ::fstat(folder.Get(), &info) != 0 || info.st_uid != 0)
            return false;
        const bool last = i == parts.size();
        // A group- or world-writable ancestor passes when it is sticky, as a root-owned /tmp of
        // mode 1777 does, because others cannot rename root's entries there. The last directory
        // gets no such allowance.
        if ((info.st_mode & 022) != 0 && (last || (info.st_mode & S_ISVTX) == 0))
            return false;
        if (last)
            return true;
        if (parts[i] == "." || parts[i] == "..")
            return false;
        folder.Reset(OpenWithoutLinks(folder.Get(), parts[i], O_PATH | O_DIRECTORY, true));
    }
}

} // namespace qelwin
