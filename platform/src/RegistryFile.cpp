/*
 * Loads, caches and rewrites a registry root file kept as JSON text. Read and Modify both hold
 * m_mutex, let Place work out the path to use and pass it to ReadLocked, which stamps the open
 * file and calls Load only when the cached result does not fit. Modify also takes the writers'
 * lock before it reads, alters a copy of the tree and hands the new text to ReplaceFile.
 * RegistryFileAt gives callers in one process the same object per path, so they share its cache
 * and mutex.
 */
#include "RegistryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "FileReplace.h"
#include "platform/LastError.h"
#include "platform/PlatformLog.h"
#include "platform/RegularFile.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
namespace {

// Shared by all RegistryFile objects and read without a lock, so set it before any writer runs.
void (*g_stepHook)(int) = nullptr;

int32_t FromErrno(int errnoValue)
{
    return static_cast<int32_t>(WinErrorFromErrno(errnoValue));
}

} // namespace

// Two default stamps are equal, so a missing file is cached like an existing one.
bool RegistryFile::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

// The character after the base must be a slash: base "/home/u" does not match "/home/user/x",
// where 's' follows. A base that fails the test is dropped and the path is then used as given.
RegistryFile::RegistryFile(std::string path, bool privateToUser, FileOwner owner, std::string base)
    : m_path(std::move(path)), m_private(privateToUser), m_owner(owner), m_base(std::move(base))
{
    // Only a base above the file's folder counts.
    if (!m_base.empty() && (m_path.size() <= m_base.size() + 1 || m_path.compare(0, m_base.size(), m_base) != 0 ||
                            m_path[m_base.size()] != '/'))
        m_base.clear();
}

int RegistryFile::Place(bool create, FileDescriptor& folder, std::string& file) const
{
    if (m_base.empty()) {
        file = m_path;
        return 0;
    }
    const FileDescriptor base(open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.Get() < 0)
        return errno;
    // With base "/home/u" and path "/home/u/a/b/f.json" this gives "a/b"; a file directly in the
    // base gives ".", passed on as an empty string.
    const std::string below = FolderOf(m_path.substr(m_base.size() + 1));
    if (int rc = OpenFoldersBelow(base.Get(), below == "." ? std::string() : below, m_private ? 0700 : 0755, create,
                                  folder, m_owner);
        rc != 0)
        return rc;
    // This path leads through the open folder, so the caller must keep `folder` alive for as long
    // as it uses `file`.
    file = PathOfOpenFolder(folder) + m_path.substr(m_path.rfind('/'));
    return 0;
}

int32_t RegistryFile::Read(std::shared_ptr<const RegistryNode>& root, bool* foreignWritable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FileDescriptor folder;
    std::string file;
    if (int rc = Place(false, folder, file); rc != 0) {
        if (rc != ENOENT)
            return FromErrno(rc);
        // No folder yet: no file.
        if (foreignWritable)
            *foreignWritable = false;
        root = std::make_shared<RegistryNode>();
        return ERROR_SUCCESS;
    }
    return ReadLocked(file, true, root, foreignWritable);
}

int32_t RegistryFile::ReadLocked(const std::string& file, bool mayUseCache, std::shared_ptr<const RegistryNode>& root,
                                 bool* foreignWritable)
{
    if (foreignWritable)
        *foreignWritable = false;
    struct stat opened {};
    FileDescriptor fd(m_base.empty() ? OpenRegularFile(file) : OpenRegularFile(file, O_RDONLY | O_NOFOLLOW, &opened));
    // A second hard link means the content is also reachable under another name. errno is set
    // after the Reset, since closing may change it.
    if (fd.Get() >= 0 && !m_base.empty() && opened.st_nlink != 1) {
        fd.Reset(-1);
        errno = kNotRegularFile;
    }
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link.
    if (!m_base.empty() && fd.Get() < 0 && errno == ELOOP)
        errno = kNotRegularFile;
    Stamp stamp;
    if (fd.Get() < 0) {
        if (errno == kNotRegularFile) {
            PlatformLog("Registry file " + m_path +
                        " is not a regular file; it is not read and its keys answer ERROR_BADDB");
            return ERROR_BADDB;
        }
        // ENOENT goes on with the default stamp, whose `exists` is false; Load turns that into an
        // empty root without touching the descriptor.
        if (errno != ENOENT)
            return FromErrno(errno);
    } else {
        struct stat info;
        if (fstat(fd.Get(), &info) != 0)
            return FromErrno(errno);
        // Stamping the descriptor, not the path, ties the stamp to the file being read even if
        // another process renames a new one into place meanwhile.
        stamp = Stamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
        // Taken from the descriptor the content comes from (or, cached, came
        // from: any change of owner, mode or content moves the stamp).
        if (foreignWritable)
            *foreignWritable = info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    }
    // A known damaged result is reused even when the caller wants a fresh parse, so Modify on such
    // a file fails here without parsing it.
    if (m_cacheValid && m_cachedStamp == stamp && (mayUseCache || m_cachedResult == ERROR_BADDB)) {
        // A damaged file is logged once for each of its versions.
        root = m_cachedRoot;
        return m_cachedResult;
    }
    int32_t result = Load(fd.Get(), stamp, root);
    // Other errors, such as a failed read, are not cached, so the next call tries again.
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
    // Checked before the resize, so an oversized file costs no memory.
    if (static_cast<size_t>(stamp.size) > kMaxRootFileBytes) {
        reason = "larger than " + std::to_string(kMaxRootFileBytes) + " bytes";
    } else {
        text.resize(static_cast<size_t>(stamp.size));
        size_t done = 0;
        // read may return less than asked. If the file shrank after the stamp, say from 100 bytes
        // to 60, the loop ends at 60 and the text is cut to that.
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
    // Parsed into a separate node, so a partly filled tree never reaches `root`.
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

// Uses the effective user and group. For "/a/b/f" with only "/a" present, it climbs from "/a/b" to
// "/a" and tests that.
bool RegistryFile::MayWrite() const
{
    auto allows = [](const std::string& path, int mode) {
        return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
    };
    std::string folder = FolderOf(m_path);
    while (!allows(folder, F_OK)) {
        if (folder == "/" || folder == ".")
            return false;
        folder = FolderOf(folder);
    }
    std::string lock = m_path + ".lock";
    // The file's own mode is not asked: replacing by rename needs rights on the folder. A lock
    // file that does not exist yet is no obstacle.
    return allows(folder, W_OK | X_OK) && (!allows(lock, F_OK) || allows(lock, W_OK));
}

int32_t RegistryFile::Modify(const Change& change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int step = 0;
    // Passed on to ReplaceFile too, so its steps continue the count: 1 comes before the lock, 2
    // before the read, 3 and up while replacing.
    auto next = [&step] {
        if (g_stepHook)
            g_stepHook(++step);
    };
    mode_t fileMode = m_private ? 0600 : 0644;
    FileDescriptor folder;
    std::string file;
    if (m_base.empty()) {
        if (int rc = MakeFolders(FolderOf(m_path), m_private ? 0700 : 0755, m_owner); rc != 0)
            return FromErrno(rc);
    }
    // Below a base, the folder held open is the one written in.
    if (int rc = Place(true, folder, file); rc != 0)
        return FromErrno(rc);
    next();
    FileDescriptor writersLock;
    // Must come before the read: a change based on content read earlier could overwrite what
    // another process wrote in between.
    if (int rc = LockExclusive(file + ".lock", fileMode, writersLock, m_owner); rc != 0)
        return FromErrno(rc);
    next();
    std::shared_ptr<const RegistryNode> current;
    if (int32_t result = ReadLocked(file, false, current); result != ERROR_SUCCESS)
        return result;
    // Readers may still hold the shared tree, so `change` works on a copy, which is simply
    // discarded if it fails.
    RegistryNode changedRoot = *current;
    bool changed = false;
    if (int32_t result = change(changedRoot, changed); result != ERROR_SUCCESS || !changed)
        return result;
    std::string text = WriteRegistryJson(changedRoot);
    // The same limit as in Load, so a written file is never refused for its size when read back.
    if (text.size() > kMaxRootFileBytes) {
        PlatformLog("Registry file " + m_path + " would grow beyond " + std::to_string(kMaxRootFileBytes) +
                    " bytes; the change is refused");
        return ERROR_CANTWRITE;
    }
    // Dropped before the replace, so the next read parses the file again whether or not the
    // replace succeeds.
    m_cacheValid = false;
    if (int rc = ReplaceFile(file, text, fileMode, next, m_owner); rc != 0)
        return FromErrno(rc);
    return ERROR_SUCCESS;
}

// Privacy, owner and base count only in the first call for a path; later calls get the existing
// object. Entries are never removed, so the reference stays valid while the map grows.
RegistryFile& RegistryFileAt(const std::string& path, bool privateToUser, const FileOwner& owner,
                             const std::string& base)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<RegistryFile>> files;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<RegistryFile>& file = files[path];
    if (!file)
        file = std::make_unique<RegistryFile>(path, privateToUser, owner, base);
    return *file;
}

void SetRegistryCommitStepHook(void (*hook)(int step))
{
    g_stepHook = hook;
}

} // namespace qelwin
