/*
 * Makes and opens folders, reads whole files and replaces them, with errno values as results.
 * ReachBelowHome opens a file's folder and returns a path through that descriptor, and
 * ReachKeyFile adds a check of the folder's owner and permissions. The caller must keep the folder
 * open while using the path. ReplaceFile leaves the writing to ReplaceFileContent and only
 * translates its result.
 */
#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/PlatformLog.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/SecureWipe.h"

namespace qelwin {
namespace {

constexpr size_t kChunk = 4096;

} // namespace

// `/a/b` gives `/a`, `/b` gives `/`, and a bare `b` gives `.`.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

namespace {

// Makes the folder `name` in the open folder `parent`; 0 also when it
// exists. The made one gets `owner`, when it is still the one this call
// made: a folder of the process' own, empty, reached through no link.
int MakeFolderIn(int parent, const std::string& name, mode_t mode, const FileOwner& owner)
{
    if (mkdirat(parent, name.c_str(), mode) != 0)
        return errno == EEXIST ? 0 : errno;
    if (!owner.given)
        return 0;
    // A folder that cannot be handed to `owner` still counts as made, so nothing from here on
    // reports an error.
    const FileDescriptor made(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (made.Get() >= 0 && fstat(made.Get(), &info) == 0 && info.st_uid == geteuid() && info.st_nlink == 2)
        owner.Apply(made.Get());
    return 0;
}

} // namespace

int MakeFolders(const std::string& folder, mode_t mode, const FileOwner& owner)
{
    if (folder.empty() || folder == "/" || folder == ".")
        return 0;
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    const std::string parentPath = FolderOf(folder);
    // The recursion stops at the first folder that exists: with only `/a` there, `/a/b/c` makes
    // `b` first and then `c` inside it.
    if (int rc = MakeFolders(parentPath, mode, owner); rc != 0)
        return rc;
    const FileDescriptor parent(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.Get() < 0)
        return errno;
    const size_t slash = folder.rfind('/');
    return MakeFolderIn(parent.Get(), slash == std::string::npos ? folder : folder.substr(slash + 1), mode, owner);
}

int OpenFoldersBelow(int base, const std::string& relative, mode_t mode, bool create, FileDescriptor& folder,
                     const FileOwner& owner)
{
    // Works on a duplicate, so the caller's `base` stays open when `current` moves down. An empty
    // `relative` returns the base folder itself.
    FileDescriptor current(fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (current.Get() < 0)
        return errno;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        // A `..` part would climb out of `base`.
        if (name == "..")
            return EINVAL;
        if (create)
            if (int rc = MakeFolderIn(current.Get(), name, mode, owner); rc != 0)
                return rc;
        // Parts are opened one at a time because O_NOFOLLOW guards only the last part of a path.
        FileDescriptor next(openat(current.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0)
            return errno;
        current = std::move(next);
    }
    folder = std::move(current);
    return 0;
}

std::string PathOfOpenFolder(const FileDescriptor& folder)
{
    return "/proc/self/fd/" + std::to_string(folder.Get());
}

int ReachBelowHome(const std::string& path, bool create, FileDescriptor& folder, std::string& reached)
{
    const std::string parent = FolderOf(path);
    const std::string home = ForeignHomeFolder();
    // The slash test keeps `/home/ux` from counting as below `/home/u`. A file directly in the
    // home has the home itself as parent and takes the other branch.
    if (!home.empty() && parent.size() > home.size() + 1 && parent.compare(0, home.size(), home) == 0 &&
        parent[home.size()] == '/') {
        // Below a home not the process' own, no link of its owner's is
        // followed, also where folders are made.
        const FileDescriptor base(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (base.Get() < 0)
            return errno;
        if (int rc = OpenFoldersBelow(base.Get(), parent.substr(home.size() + 1), 0700, create, folder); rc != 0)
            return rc;
    } else {
        if (create)
            if (int rc = MakeFolders(parent, 0700); rc != 0)
                return rc;
        folder.Reset(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() < 0)
            return errno;
    }
    // `path` must contain a slash. With descriptor 7, `/d/k.bin` becomes `/proc/self/fd/7/k.bin`.
    reached = PathOfOpenFolder(folder) + path.substr(path.rfind('/'));
    return 0;
}

int ReachKeyFile(const std::string& path, bool create, FileDescriptor& folder, std::string& reached)
{
    if (int rc = ReachBelowHome(path, create, folder, reached); rc != 0)
        return rc;
    struct stat info {};
    // The check looks at the open descriptor, so the folder judged here is the one `reached` leads
    // to, even if the name is changed meanwhile.
    if (fstat(folder.Get(), &info) != 0)
        return errno;
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        PlatformLog("Key folder " + FolderOf(path) + " is not this user's own; its keys are not used");
        folder.Reset(-1);
        reached.clear();
        return EPERM;
    }
    return 0;
}

int ReadWholeFile(const std::string& path, size_t limit, std::string& content)
{
    // Key files are read here too: no copy of what was read is left behind,
    // neither in the chunk nor in a block the text outgrew.
    SecureWipe(content);
    content.clear();
    struct stat info {};
    FileDescriptor fd(OpenRegularFile(path, &info));
    if (fd.Get() < 0)
        return errno;
    // The size is only a hint for the first block; a file that grows while being read is handled
    // in the loop.
    content.reserve(std::min(static_cast<size_t>(std::max<off_t>(info.st_size, 0)), limit) + 1);
    char buffer[kChunk];
    const auto done = [&buffer](int result) {
        SecureWipe(buffer, sizeof buffer);
        return result;
    };
    while (true) {
        ssize_t got = read(fd.Get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // errno is passed before `done` wipes the buffer, so the wipe cannot change the result.
        // The part read so far stays in `content`.
        if (got < 0)
            return done(errno);
        if (got == 0)
            return done(0);
        // Exactly `limit` bytes are accepted; one more wipes everything and gives EFBIG.
        if (content.size() + static_cast<size_t>(got) > limit) {
            SecureWipe(content);
            content.clear();
            return done(EFBIG);
        }
        // The text is moved to a larger block by hand, because append would free the old block
        // without wiping it.
        if (content.size() + static_cast<size_t>(got) > content.capacity()) {
            std::string larger;
            larger.reserve(std::max(content.capacity() * 2, content.size() + static_cast<size_t>(got)));
            larger.assign(content);
            SecureWipe(content);
            content.swap(larger);
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

int ReplaceFile(const std::string& path, const std::string& content, mode_t mode, const std::function<void()>& step,
                const FileOwner& owner)
{
    ReplaceOptions options;
    options.mode = mode;
    options.owner = owner;
    options.step = step;
    // A failure that left errno at 0 becomes EIO, since 0 would read as success.
    return ReplaceFileContent(path, content.data(), content.size(), options) ? 0 : (errno != 0 ? errno : EIO);
}

} // namespace qelwin
