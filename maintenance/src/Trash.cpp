#include "maintenance/Trash.h"

#include <platform/FileLock.h>
#include <platform/Folders.h>
#include <platform/OpenWithoutLinks.h>
#include <platform/WriteAll.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QelMaintenance {
namespace {

// The path as the Path key of a .trashinfo file holds it: percent-encoded
// bytes except unreserved characters and "/".
std::string Escaped(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// A folder of the running user's own below `parent` (made when missing),
// reached through no link: its descriptor, or -1 with errno.
int OwnFolderBelow(int parent, const char* name)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = qelwin::OpenWithoutLinks(parent, name, O_RDONLY | O_DIRECTORY, true);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// "Trash/files" and "Trash/info" of the data folder `dataHome`, which must
// be the running user's own: 0 or errno.
int OpenTrash(const std::string& dataHome, qelwin::FileDescriptor& files, qelwin::FileDescriptor& info)
{
    std::error_code made;
    std::filesystem::create_directories(dataHome, made);
    const qelwin::FileDescriptor home(::open(dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (home.Get() < 0)
        return errno;
    if (::fstat(home.Get(), &status) != 0 || status.st_uid != ::geteuid())
        return EPERM;
    const qelwin::FileDescriptor trash(OwnFolderBelow(home.Get(), "Trash"));
    if (trash.Get() < 0)
        return errno;
    files.Reset(OwnFolderBelow(trash.Get(), "files"));
    if (files.Get() < 0)
        return errno;
    info.Reset(OwnFolderBelow(trash.Get(), "info"));
    return info.Get() < 0 ? errno : 0;
}

// Moves across file systems: a copy that keeps links as links, then the
// removal of the original.
int MoveAcross(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        fs::remove_all(to, error);
        return EXDEV;
    }
    fs::remove_all(from, error);
    return error ? error.value() : 0;
}

// Moves `name` below `folder` into the trash at `dataHome`; what lies on
// another file system is copied (`acrossCopied`) or else left to the
// caller (EXDEV).
int MoveInto(const std::string& dataHome, int folder, const std::string& name, const std::string& shown,
             bool acrossCopied)
{
    qelwin::FileDescriptor files, info;
    if (int error = OpenTrash(dataHome, files, info))
        return error;
    const std::string base = shown.substr(shown.rfind('/') + 1);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record = "[Trash Info]\nPath=" + Escaped(shown) + "\nDeletionDate=" + date + "\n";

    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string entry = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const std::string infoName = entry + ".trashinfo";
        const int fd = ::openat(info.Get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno;
        const bool written = qelwin::WriteAll(fd, record.data(), record.size());
        ::close(fd);
        struct stat existing {};
        int error = written ? 0 : EIO;
        if (error == 0 && ::fstatat(files.Get(), entry.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            error = EEXIST;
        if (error == 0 && ::renameat(folder, name.c_str(), files.Get(), entry.c_str()) != 0)
            error = errno;
        if (error == EXDEV && acrossCopied)
            error = MoveAcross(folder == AT_FDCWD ? name : DescriptorPath(folder) + "/" + name,
                               DescriptorPath(files.Get()) + "/" + entry);
        if (error == EEXIST) {
            ::unlinkat(info.Get(), infoName.c_str(), 0);
            continue;
        }
        if (error != 0)
            ::unlinkat(info.Get(), infoName.c_str(), 0);
        return error;
    }
    return EEXIST;
}

} // namespace

int MoveToTrash(const std::string& path, const std::string& recordedPath)
{
    std::string absolute = path;
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    struct stat item {};
    if (::lstat(absolute.c_str(), &item) != 0)
        return errno;
    if (absolute[0] != '/')
        absolute = std::filesystem::absolute(absolute).string();
    return MoveInto(qelwin::UserDataFolder(), AT_FDCWD, absolute, recordedPath.empty() ? absolute : recordedPath,
                    true);
}

namespace {

struct FolderId {
    dev_t device;
    ino_t inode;
};

// One pass over the open folder `fd`: its files, links and empty folders
// removed, up to the first folder that still holds something, named in
// `full` (empty when there is none). 0 or errno.
int ClearLevel(int fd, std::string& full)
{
    full.clear();
    const int listingFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        const int error = errno;
        if (listingFd >= 0)
            ::close(listingFd);
        return error;
    }
    ::rewinddir(listing);
    int error = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        struct stat info {};
        if (::fstatat(fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            error = errno;
            break;
        }
        if (::unlinkat(fd, child.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT)
            continue;
        if (S_ISDIR(info.st_mode) && (errno == ENOTEMPTY || errno == EEXIST))
            full = child;
        else
            error = errno;
        break;
    }
    ::closedir(listing);
    return error;
}

} // namespace

int RemoveTreeBelow(int folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
    // The folders entered, from `name` down to the one held open: however
    // deep the tree, one folder is held at a time, and the way back up
    // leads only to the very folder each was entered from.
    std::vector<FolderId> way;
    qelwin::FileDescriptor current;
    const auto enter = [&way, &current](int parent, const std::string& child) {
        qelwin::FileDescriptor next(::openat(parent, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat entered {};
        if (next.Get() < 0 || ::fstat(next.Get(), &entered) != 0)
            return errno;
        way.push_back({entered.st_dev, entered.st_ino});
        current = std::move(next);
        return 0;
    };
    if (const int error = enter(folder, name); error != 0)
        return error;
    while (true) {
        std::string full;
        if (const int error = ClearLevel(current.Get(), full); error != 0)
            return error;
        if (!full.empty()) {
            if (const int error = enter(current.Get(), full); error != 0)
                return error;
            continue;
        }
        // Empty now: the folder above removes it on its next pass.
        way.pop_back();
        if (way.empty())
            break;
        qelwin::FileDescriptor above(::openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat aboveInfo {};
        if (above.Get() < 0 || ::fstat(above.Get(), &aboveInfo) != 0)
            return errno;
        if (aboveInfo.st_dev != way.back().device || aboveInfo.st_ino != way.back().inode)
            return ESTALE; // moved meanwhile: nothing outside the tree is touched
        current = std::move(above);
    }
    current.Reset(-1);
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int DiscardBelow(int folder, const std::string& name, const std::string& dataHome, const std::string& recordedPath)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return MoveInto(dataHome, folder, name, recordedPath, false) == 0 ? 0 : RemoveTreeBelow(folder, name);
}

} // namespace QelMaintenance
