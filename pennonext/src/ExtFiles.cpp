/*
 * Wraps POSIX calls and std::filesystem for reading, replacing and listing files and for taking
 * paths apart. File and folder work reports failure by false or an empty result, while PathAppend
 * and FullPath throw OvkxException. WriteFileBytes builds on ParentFolder and CreateDirectories
 * before it replaces the file. No state is kept between calls.
 */
#include "ExtFiles.h"

#include "OvkxException.h"

#include <common/LogFileWriter.h>
#include <platform/RegularFile.h>
#include <platform/ReplacingFile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace QelPennonExt {
namespace {

constexpr size_t kLogKeepBytes = 2048;

} // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out)
{
    if (path.empty())
        return false;
    struct stat info {};
    const int fd = qelwin::OpenRegularFile(path, &info);
    if (fd < 0)
        return false;
    std::vector<uint8_t> bytes;
    // The size only saves reallocations. The loop reads until read() returns 0, so a file that
    // grows or shrinks meanwhile is still taken to its end.
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data came; it is tried again and not taken as a
        // failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    // Appended only after a complete read, so a failure midway leaves `out` as it was.
    if (ok)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return ok;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode)
{
    if (path.empty())
        return false;
    const std::string folder = ParentFolder(path);
    // The parent is empty for a bare name such as "a.txt" and also for "/a.txt"; neither needs a
    // folder made.
    if (!folder.empty() && !std::filesystem::is_directory(folder) && !CreateDirectories(folder))
        return false;
    // Saved as open(2) would: the file keeps its mode, a new one gets `mode`
    // less the umask.
    qelwin::ReplaceOptions options;
    options.modeOfNew = mode;
    return qelwin::ReplaceFileContent(path, bytes.data(), bytes.size(), options);
}

bool TrimLogFile(const std::string& path)
{
    if (path.empty())
        return false;
    // The qualified name is needed: unqualified, the call would find this function itself.
    return QelCrypt2Lib::TrimLogFile(path, kLogKeepBytes);
}

bool CreateDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    // Builds the path up part by part: "/a//b/" makes "/a", then "/a/b". Empty parts between or
    // after separators are skipped, and a relative path starts from the current folder.
    std::string prefix = path[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            if (!prefix.empty() && prefix.back() != '/')
                prefix += '/';
            prefix += path.substr(start, end - start);
            struct stat info {};
            // EEXIST is accepted because something else may make the folder between the stat and
            // the mkdir.
            if (stat(prefix.c_str(), &info) != 0 && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        start = end + 1;
    }
    return true;
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // The error_code overloads keep the listing from throwing; an error midway ends it with the
    // names found so far.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        // Links are followed, so a link to a folder is left out. An entry whose type cannot be
        // determined is listed.
        if (!it->is_directory(typeError))
            names.push_back(it->path().filename().string());
    }
    return names;
}

std::string PathAppend(const std::string& base, const std::string& more)
{
    if (base.empty())
        ThrowOvkxException(OvkxException::InvalidPath, L"PathAppend() failed");
    std::string path = base;
    if (path.back() != '/')
        path += '/';
    // Leading separators of `more` are dropped, so "/tmp/" and "/x" give "/tmp/x" and an absolute
    // `more` does not replace the base.
    size_t skip = 0;
    while (skip < more.size() && more[skip] == '/')
        ++skip;
    return path + more.substr(skip);
}

std::string FullPath(const std::string& path)
{
    std::error_code error;
    if (path.empty())
        ThrowOvkxException(OvkxException::InvalidPath, L"_wfullpath() failed");
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        ThrowOvkxException(OvkxException::InvalidPath, L"_wfullpath() failed");
    // Normalising works on the text alone and follows no links. It turns "/a/b/.." into "/a/"; as
    // the given path did not end in a separator, the result is cut to "/a".
    std::string text = absolute.lexically_normal().string();
    // A trailing separator stays, as the caller gave it.
    if (text.size() > 1 && text.back() == '/' && path.back() != '/')
        text.pop_back();
    return text;
}

std::string ParentFolder(const std::string& path)
{
    const size_t at = path.rfind('/');
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string FileNameOf(const std::string& path)
{
    const size_t at = path.rfind('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string FileExtension(const std::string& path)
{
    // The folders are removed first so that their dots do not count: "/a.d/file" has no extension.
    // A name such as ".profile" is all extension.
    const std::string name = FileNameOf(path);
    const size_t at = name.rfind('.');
    return at == std::string::npos ? std::string() : name.substr(at);
}

std::string CurrentDirectory()
{
    std::error_code error;
    // The overload with an error code does not throw when the current folder has been removed or
    // cannot be reached.
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string() : current.string();
}

} // namespace QelPennonExt
