#include "RegistryFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/PlatformLog.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
namespace {

void (*g_stepHook)(int) = nullptr;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

int32_t FromErrno(int errnoValue)
{
    return static_cast<int32_t>(WinErrorFromErrno(errnoValue));
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int MakeFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty() || folder == "/" || folder == ".")
        return 0;
    struct stat info;
    if (stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (int rc = MakeFolders(FolderOf(folder), mode); rc != 0)
        return rc;
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

bool WriteAll(int fd, const std::string& text, int& step)
{
    constexpr size_t kChunk = 4096;
    for (size_t done = 0; done < text.size();) {
        if (g_stepHook)
            g_stepHook(++step);
        size_t size = std::min(kChunk, text.size() - done);
        ssize_t written = write(fd, text.data() + done, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

void Step(int& step)
{
    if (g_stepHook)
        g_stepHook(++step);
}

} // namespace

bool RegistryFile::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

RegistryFile::RegistryFile(std::string path, bool privateToUser) : m_path(std::move(path)), m_private(privateToUser) {}

int32_t RegistryFile::Read(std::shared_ptr<const RegistryNode>& root)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ReadLocked(true, root);
}

int32_t RegistryFile::ReadLocked(bool mayUseCache, std::shared_ptr<const RegistryNode>& root)
{
    FileDescriptor fd(open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    Stamp stamp;
    if (fd.Get() < 0) {
        if (errno != ENOENT)
            return FromErrno(errno);
    } else {
        struct stat info;
        if (fstat(fd.Get(), &info) != 0)
            return FromErrno(errno);
        stamp = Stamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }
    if (mayUseCache && m_cacheValid && m_cachedStamp == stamp) {
        root = m_cachedRoot;
        return m_cachedResult;
    }
    // A damaged file is logged once for each of its versions.
    if (m_cacheValid && m_cachedStamp == stamp && m_cachedResult == ERROR_BADDB) {
        root.reset();
        return ERROR_BADDB;
    }
    int32_t result = Load(fd.Get(), stamp, root);
    if (result == ERROR_SUCCESS || result == ERROR_BADDB) {
        m_cacheValid = true;
        m_cachedStamp = stamp;
        m_cachedResult = result;
        m_cachedRoot = root;
    }
    return result;
}

int32_t RegistryFile::Load(int fd, const Stamp& stamp, std::shared_ptr<const RegistryNode>& root)
{
    if (!stamp.exists) {
        root = std::make_shared<RegistryNode>();
        return ERROR_SUCCESS;
    }
    std::string reason;
    std::string text;
    if (static_cast<size_t>(stamp.size) > kMaxRootFileBytes) {
        reason = "larger than " + std::to_string(kMaxRootFileBytes) + " bytes";
    } else {
        text.resize(static_cast<size_t>(stamp.size));
        size_t done = 0;
        while (done < text.size()) {
            ssize_t got = read(fd, &text[done], text.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return FromErrno(errno);
            if (got == 0)
                break;
            done += static_cast<size_t>(got);
        }
        text.resize(done);
    }
    auto parsed = std::make_shared<RegistryNode>();
    if (reason.empty() && ReadRegistryJson(text, *parsed, reason)) {
        root = std::move(parsed);
        return ERROR_SUCCESS;
    }
    PlatformLog("Registry file " + m_path + " is damaged (" + reason +
                "); it is left unchanged and its keys answer ERROR_BADDB");
    root.reset();
    return ERROR_BADDB;
}

int32_t RegistryFile::Modify(const Change& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int step = 0;
    mode_t fileMode = m_private ? 0600 : 0644;
    if (int rc = MakeFolders(FolderOf(m_path), m_private ? 0700 : 0755); rc != 0)
        return FromErrno(rc);
    FileDescriptor lockFile(open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, fileMode));
    if (lockFile.Get() < 0)
        return FromErrno(errno);
    Step(step);
    while (flock(lockFile.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return FromErrno(errno);
    }
    Step(step);
    std::shared_ptr<const RegistryNode> current;
    if (int32_t result = ReadLocked(false, current); result != ERROR_SUCCESS)
        return result;
    RegistryNode changedRoot = *current;
    bool changed = false;
    if (int32_t result = change(changedRoot, changed); result != ERROR_SUCCESS || !changed)
        return result;
    return Commit(changedRoot, step);
}

int32_t RegistryFile::Commit(const RegistryNode& root, int& step)
{
    std::string text = WriteRegistryJson(root);
    if (text.size() > kMaxRootFileBytes) {
        PlatformLog("Registry file " + m_path + " would grow beyond " + std::to_string(kMaxRootFileBytes) +
                    " bytes; the change is refused");
        return ERROR_CANTWRITE;
    }
    std::string folder = FolderOf(m_path);
    std::string tempPrefix = BaseName(m_path) + ".tmp.";
    // Under the lock any temporary file is the leftover of a killed writer.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::string(entry->d_name).compare(0, tempPrefix.size(), tempPrefix) == 0)
                unlinkat(dirfd(dir), entry->d_name, 0);
        }
        closedir(dir);
    }
    std::string tempPath = folder + "/" + tempPrefix + std::to_string(getpid());
    mode_t fileMode = m_private ? 0600 : 0644;
    int32_t result = ERROR_SUCCESS;
    {
        FileDescriptor temp(open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fileMode));
        if (temp.Get() < 0)
            return FromErrno(errno);
        fchmod(temp.Get(), fileMode);
        if (!WriteAll(temp.Get(), text, step))
            result = FromErrno(errno);
        Step(step);
        if (result == ERROR_SUCCESS && fsync(temp.Get()) != 0)
            result = FromErrno(errno);
    }
    Step(step);
    if (result == ERROR_SUCCESS && rename(tempPath.c_str(), m_path.c_str()) != 0)
        result = FromErrno(errno);
    if (result != ERROR_SUCCESS) {
        unlink(tempPath.c_str());
        return result;
    }
    Step(step);
    FileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        fsync(dir.Get());
    m_cacheValid = false;
    return ERROR_SUCCESS;
}

RegistryFile& RegistryFileAt(const std::string& path, bool privateToUser)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<RegistryFile>> files;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<RegistryFile>& file = files[path];
    if (!file)
        file = std::make_unique<RegistryFile>(path, privateToUser);
    return *file;
}

void SetRegistryCommitStepHook(void (*hook)(int step))
{
    g_stepHook = hook;
}

} // namespace qelwin
