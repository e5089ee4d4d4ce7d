#include "maintenance/WorkFolder.h"
#include "maintenance/IMException.h"
#include "maintenance/Logger.h"

#include <platform/Folders.h>
#include <platform/TextConv.h>

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

const Logger& WorkLog()
{
    static const Logger log(L"WorkFolder");
    return log;
}

// A folder of the worker's alone, made when missing and `create` is set.
// False when it is missing; 153 when it is there but not the worker's.
bool OwnFolder(const std::string& path, bool create)
{
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        WorkLog().Error(L"WorkFolder: Folder not created. (path: %hs, errno: %d)", path.c_str(), errno);
        ThrowIMException(134);
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT && !create)
        return false;
    if (!WorkFolder::IsOwnAlone(path, true)) {
        WorkLog().Error(L"WorkFolder: Folder is not the worker's alone. Hack attempt? (path: %hs)", path.c_str());
        ThrowIMException(153);
    }
    return true;
}

} // namespace

std::string WorkFolder::NameOf(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

bool WorkFolder::IsOwnAlone(const std::string& path, bool folder)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string WorkFolder::Root()
{
    const std::string parent = qelwin::ProgramDataFolder();
    // Whoever may write the parent could put another folder in its place.
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0) {
        WorkLog().Error(L"WorkFolder: Data folder may be written by others. Hack attempt? (path: %hs)",
                        parent.c_str());
        ThrowIMException(153);
    }
    const std::string root = parent + "/qel-maintenance";
    OwnFolder(root, true);
    return root;
}

std::string WorkFolder::ProductFolder(const std::wstring& programFolder, bool create)
{
    const std::string products = Root() + "/products";
    if (!OwnFolder(products, create))
        return std::string();
    const std::string folder = products + "/" + NameOf(qelwin::WideToUtf8Lossy(programFolder));
    return OwnFolder(folder, create) ? folder : std::string();
}

WorkFolder::RunLock::RunLock(const wchar_t* operation)
{
    const std::string path = Root() + "/lock";
    m_fd.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A queued run waits its turn, for a bounded time.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    bool logged = false;
    while (m_fd.Get() >= 0 && ::flock(m_fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < deadline) {
        if (!logged)
            WorkLog().Info(L"%ls: Another maintenance run is in progress; this one waits for it.", operation);
        logged = true;
        ::usleep(100000);
    }
    if (m_fd.Get() < 0 || ::flock(m_fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        WorkLog().Error(L"%ls: Another maintenance run is in progress; this one is refused.", operation);
        ThrowIMException(100);
    }
}

} // namespace QelMaintenance
