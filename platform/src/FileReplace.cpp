#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/SecureWipe.h"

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
    ReplaceOptions options;
    options.mode = mode;
    options.owner = owner;
    options.step = step;
    return ReplaceFileContent(path, content.data(), content.size(), options) ? 0 : (errno != 0 ? errno : EIO);
}

} // namespace qelwin
