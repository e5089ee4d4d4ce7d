#include "maintenance/Trash.h"

#include <platform/Folders.h>
#include <platform/WriteAll.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

int MakeFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return error ? error.value() : 0;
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
    const std::string trash = qelwin::UserDataFolder() + "/Trash";
    if (int error = MakeFolder(trash + "/files"))
        return error;
    if (int error = MakeFolder(trash + "/info"))
        return error;

    const std::string shown = recordedPath.empty() ? absolute : recordedPath;
    const std::string base = shown.substr(shown.rfind('/') + 1);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info = "[Trash Info]\nPath=" + Escaped(shown) + "\nDeletionDate=" + date + "\n";

    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno;
        const bool written = qelwin::WriteAll(fd, info.data(), info.size());
        ::close(fd);
        const std::string target = trash + "/files/" + name;
        struct stat existing {};
        int error = written ? 0 : EIO;
        if (error == 0 && ::lstat(target.c_str(), &existing) == 0)
            error = EEXIST;
        if (error == 0 && ::rename(absolute.c_str(), target.c_str()) != 0)
            error = errno == EXDEV ? MoveAcross(absolute, target) : errno;
        if (error == EEXIST) {
            ::unlink(infoPath.c_str());
            continue;
        }
        if (error != 0)
            ::unlink(infoPath.c_str());
        return error;
    }
    return EEXIST;
}

} // namespace QelMaintenance
