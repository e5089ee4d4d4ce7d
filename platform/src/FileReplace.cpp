#include "FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

namespace qelwin {
namespace {

constexpr size_t kChunk = 4096;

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
    content.clear();
    FileDescriptor fd(OpenRegularFile(path));
    if (fd.Get() < 0)
        return errno;
    char buffer[kChunk];
    while (true) {
        ssize_t got = read(fd.Get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (content.size() + static_cast<size_t>(got) > limit)
            return EFBIG;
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
    return ReplaceFileContent(path, content.data(), content.size(), options) ? 0 : (errno != 0 ? errno : EIO);
}

} // namespace qelwin
