#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"
#include "platform/SecureWipe.h"

namespace qelwin {
namespace {

constexpr size_t kChunk = 4096;

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TemporaryPrefix(const std::string& path)
{
    return BaseName(path) + ".tmp.";
}

} // namespace

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int MakeFolders(const std::string& folder, mode_t mode, const FileOwner& owner)
{
    if (folder.empty() || folder == "/" || folder == ".")
        return 0;
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (int rc = MakeFolders(FolderOf(folder), mode, owner); rc != 0)
        return rc;
    if (mkdir(folder.c_str(), mode) != 0)
        return errno == EEXIST ? 0 : errno;
    owner.Apply(folder);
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
        if (got < 0)
            return done(errno);
        if (got == 0)
            return done(0);
        if (content.size() + static_cast<size_t>(got) > limit) {
            SecureWipe(content);
            content.clear();
            return done(EFBIG);
        }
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
    auto next = [&step] {
        if (step)
            step();
    };
    std::string folder = FolderOf(path);
    std::string temporary = folder + "/" + TemporaryPrefix(path) + std::to_string(getpid());
    int rc = 0;
    {
        FileDescriptor fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
        if (fd.Get() < 0)
            return errno;
        owner.Apply(fd.Get());
        fchmod(fd.Get(), mode);
        for (size_t done = 0; rc == 0 && done < content.size();) {
            next();
            ssize_t written = write(fd.Get(), content.data() + done, std::min(kChunk, content.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                rc = written < 0 ? errno : EIO;
            else
                done += static_cast<size_t>(written);
        }
        next();
        if (rc == 0 && fsync(fd.Get()) != 0)
            rc = errno;
    }
    next();
    if (rc == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        rc = errno;
    if (rc != 0) {
        unlink(temporary.c_str());
        return rc;
    }
    next();
    FileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        fsync(dir.Get());
    return 0;
}

void RemoveStaleTemporaries(const std::string& path)
{
    std::string prefix = TemporaryPrefix(path);
    DIR* dir = opendir(FolderOf(path).c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

} // namespace qelwin
