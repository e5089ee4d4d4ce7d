#include "UnfinishedRewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileReplace.h"
#include "NewFiles.h"
#include "platform/PlatformLog.h"

namespace qelwin {
namespace {

// Where a writer of `destination` makes its files.
std::vector<std::string> AsideFolders(const std::string& destination)
{
    std::vector<std::string> folders{FolderOf(destination)};
    const std::string temporary = TemporaryFolder();
    if (temporary != folders.front())
        folders.push_back(temporary);
    return folders;
}

// Whether the file open as `fd` was made after the content `kept` was last
// written: another file that got the number of a removed one.
bool MadeAfter(int fd, const struct stat& kept)
{
    struct statx made {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &made) != 0 || (made.stx_mask & STATX_BTIME) == 0)
        return false;
    return made.stx_btime.tv_sec > kept.st_mtim.tv_sec ||
           (made.stx_btime.tv_sec == kept.st_mtim.tv_sec && made.stx_btime.tv_nsec > kept.st_mtim.tv_nsec);
}

} // namespace

std::string RewriteAsideName(const std::string& folder, const struct stat& file)
{
    return folder + "/.qel-old-" + std::to_string(file.st_dev) + "." + std::to_string(file.st_ino);
}

bool RewriteMayBeUnfinished(const std::string& destination, const struct stat& file)
{
    const int saved = errno;
    bool found = false;
    for (const std::string& folder : AsideFolders(destination)) {
        struct stat info {};
        found = found || lstat(RewriteAsideName(folder, file).c_str(), &info) == 0;
    }
    errno = saved;
    return found;
}

bool PutBackUnfinishedRewrite(int fd, const std::string& destination, const std::function<void()>& step)
{
    struct stat file {};
    if (fstat(fd, &file) != 0)
        return false;
    for (const std::string& folder : AsideFolders(destination)) {
        const std::string name = RewriteAsideName(folder, file);
        FileDescriptor aside(open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat kept {};
        // Only a content the caller kept itself is put back: another user's
        // file under that name tells nothing.
        if (aside.Get() < 0 || fstat(aside.Get(), &kept) != 0 || !S_ISREG(kept.st_mode) ||
            kept.st_uid != geteuid() || kept.st_nlink != 1)
            continue;
        if (!MadeAfter(fd, kept)) {
            PlatformLog("File " + destination + " was not wholly rewritten; its old content is put back from " + name);
            if (!CopyContentOver(aside.Get(), fd, kept.st_size, step))
                return false;
        }
        struct stat now {};
        if (lstat(name.c_str(), &now) == 0 && now.st_dev == kept.st_dev && now.st_ino == kept.st_ino)
            unlink(name.c_str());
    }
    return true;
}

} // namespace qelwin
