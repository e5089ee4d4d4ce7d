#include "platform/ReplacingFile.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/file.h>
#include <thread>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileReplace.h"
#include "NewFiles.h"
#include "UnfinishedRewrite.h"
#include "platform/PlatformLog.h"
#include "platform/RegularFile.h"
#include "platform/WriteAll.h"

namespace qelwin {
namespace {

// The block between two steps of a test's hook.
constexpr size_t kStepBlock = 4096;
constexpr std::chrono::seconds kLockWait{60};

void SyncFolder(const std::string& path)
{
    FileDescriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        fsync(folder.Get());
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One in-place writer of a file at a time: the others wait their turn, but
// not for ever behind a program that holds the file's lock for itself.
bool LockForRewrite(int fd)
{
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= until) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int ErrnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

} // namespace

ReplacingFile::ReplacingFile(std::string destination, ReplaceOptions options)
    : destination_(std::move(destination)), options_(std::move(options))
{
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Step() const
{
    if (options_.step)
        options_.step();
}

bool ReplacingFile::Open()
{
    Discard();
    if (destination_.empty()) {
        errno = ENOENT;
        return false;
    }
    if (options_.followLink && !FollowLink())
        return false;
    exists_ = false;
    existing_ = {};
    if (options_.keepIdentity) {
        // Asked without truncating: a destination the caller may not write,
        // or one that is no regular file, stays as it is.
        const int probe = OpenRegularFile(destination_, O_WRONLY, &existing_);
        if (probe < 0 && errno != ENOENT)
            return false;
        if (probe >= 0)
            close(probe);
        exists_ = probe >= 0;
    } else if (lstat(destination_.c_str(), &existing_) == 0) {
        exists_ = S_ISREG(existing_.st_mode);
    } else if (errno != ENOENT) {
        return false;
    }
    // A rewrite in place that a kill cut short: the old content first.
    if (exists_ && RewriteMayBeUnfinished(destination_, existing_) && !PutBackOldContent())
        return false;
    // Who else may open the file is decided by its ACL too, where it has
    // one: the group bits of its mode are then the ACL's bound alone.
    accessList_.clear();
    if (exists_ && !ReadAccessList(destination_, options_.keepIdentity, accessList_))
        return false;
    // Never wider than the file it replaces; a new file as open(2) makes it
    // unless the caller fixes its mode.
    finalMode_ = options_.mode ? *options_.mode & 07777 & (exists_ ? existing_.st_mode : 07777)
                 : exists_     ? existing_.st_mode & 07777
                               : ModeOfNewFile(FolderOf(destination_), options_.modeOfNew);
    // Until the new content is whole, nobody may open it whom the
    // destination keeps out.
    writingMode_ = finalMode_ & (exists_ ? existing_.st_mode : 07777) & 0777;
    // Another user's file, or one with other names, stays that file.
    inPlace_ = options_.keepIdentity && exists_ &&
               (existing_.st_nlink > 1 || (geteuid() != 0 && existing_.st_uid != geteuid()));
    if (!CreateNewFile(FolderOf(destination_))) {
        // A folder where nothing new can be made: the content is gathered
        // in the temporary folder and copied in.
        if (!options_.keepIdentity || !exists_ || (errno != EACCES && errno != EPERM && errno != EROFS))
            return false;
        inPlace_ = true;
        if (!CreateNewFile(TemporaryFolder()))
            return false;
    }
    if (!GiveOwnerAndMode()) {
        const int error = ErrnoOr(EIO);
        Discard();
        errno = error;
        return false;
    }
    return true;
}

bool ReplacingFile::PutBackOldContent()
{
    struct stat now {};
    FileDescriptor file(OpenRegularFile(destination_, O_RDWR | (options_.keepIdentity ? 0 : O_NOFOLLOW), &now));
    // A file the caller may not write is not its to put back.
    if (file.Get() < 0 || !SameFile(now, existing_))
        return true;
    if (!LockForRewrite(file.Get()) || !PutBackUnfinishedRewrite(file.Get(), destination_, options_.step))
        return false;
    return fstat(file.Get(), &existing_) == 0;
}

bool ReplacingFile::FollowLink()
{
    struct stat link {};
    if (lstat(destination_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return true;
    // Followed where open(2) follows it (the system may refuse a link
    // another user planted in a shared folder); a link to nothing is itself
    // replaced.
    FileDescriptor target(open(destination_.c_str(), O_PATH | O_CLOEXEC));
    if (target.Get() < 0)
        return errno == ENOENT;
    char resolved[PATH_MAX];
    struct stat opened {}, named {};
    if (realpath(destination_.c_str(), resolved) == nullptr || fstat(target.Get(), &opened) != 0 ||
        stat(resolved, &named) != 0)
        return false;
    if (!SameFile(opened, named)) {
        // The link changed meanwhile.
        errno = EAGAIN;
        return false;
    }
    destination_ = resolved;
    return true;
}

bool ReplacingFile::CreateNewFile(const std::string& folder)
{
    RemoveStaleNewFiles(folder);
    fd_ = MakeNewFile(folder, temporary_);
    if (fd_ >= 0 && fstat(fd_, &made_) != 0) {
        const int error = errno;
        Discard();
        errno = error;
    }
    return fd_ >= 0;
}

bool ReplacingFile::Holds(const std::string& path) const
{
    struct stat now {};
    return !path.empty() && lstat(path.c_str(), &now) == 0 && SameFile(now, made_);
}

bool ReplacingFile::GiveOwnerAndMode()
{
    // Rewritten in place, the destination keeps its own owner and mode; the
    // new file stays the caller's, 0600.
    if (inPlace_)
        return true;
    if (options_.owner.given) {
        options_.owner.Apply(fd_);
    } else if (exists_ && !GiveOldOwner()) {
        // A rename would give the file another owner or group: those the
        // old group kept out would read the new content.
        if (options_.keepIdentity || MayRewriteInPlace()) {
            inPlace_ = true;
            return true;
        }
        // Nor may the caller write the old file: the new one is the
        // caller's, and a group other than the old one gets no more than
        // the old file gave its members, the others.
        if (fstat(fd_, &made_) != 0)
            return false;
        if (made_.st_gid != existing_.st_gid) {
            for (mode_t* mode : {&finalMode_, &writingMode_})
                *mode &= ~static_cast<mode_t>(S_IRWXG) | ((*mode & S_IRWXO) << 3);
        }
    }
    // The old file's ACL (or none, whatever the folder's default ACL gave
    // the new file), then a mode that narrows it.
    if (exists_ && !GiveAccessList(fd_, accessList_))
        return false;
    return fchmod(fd_, writingMode_) == 0;
}

bool ReplacingFile::GiveOldOwner()
{
    const uid_t uid = made_.st_uid != existing_.st_uid ? existing_.st_uid : static_cast<uid_t>(-1);
    const gid_t gid = made_.st_gid != existing_.st_gid ? existing_.st_gid : static_cast<gid_t>(-1);
    if (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1))
        return true;
    if (fchown(fd_, uid, gid) == 0)
        return true;
    // Not the old owner's to give: the old group at least, where the
    // caller is one of it.
    if (uid != static_cast<uid_t>(-1) && gid != static_cast<gid_t>(-1))
        (void)!fchown(fd_, static_cast<uid_t>(-1), gid);
    return false;
}

bool ReplacingFile::MayRewriteInPlace() const
{
    struct stat now {};
    FileDescriptor probe(OpenRegularFile(destination_, O_RDWR | O_NOFOLLOW, &now));
    return probe.Get() >= 0 && SameFile(now, existing_);
}

bool ReplacingFile::Write(const void* data, size_t size)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    const size_t block = options_.step ? kStepBlock : std::max<size_t>(size, 1);
    for (size_t done = 0; done < size; done += std::min(block, size - done)) {
        Step();
        errno = 0;
        if (!WriteAll(fd_, bytes + done, std::min(block, size - done))) {
            errno = ErrnoOr(EIO);
            return false;
        }
    }
    return true;
}

bool ReplacingFile::Prepare()
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    Step();
    if (fsync(fd_) != 0)
        return false;
    if (inPlace_)
        return PrepareInPlace();
    return finalMode_ == writingMode_ || fchmod(fd_, finalMode_) == 0;
}

bool ReplacingFile::PrepareInPlace()
{
    struct stat now {};
    target_ = OpenRegularFile(destination_, O_RDWR, &now);
    if (target_ < 0)
        return false;
    if (!LockForRewrite(target_) || !PutBackUnfinishedRewrite(target_, destination_, options_.step))
        return false;
    if (fstat(target_, &now) != 0)
        return false;
    if (!options_.keepIdentity && !SameFile(now, existing_)) {
        // Not the file found when the replacement began.
        errno = EAGAIN;
        return false;
    }
    struct stat made {};
    if (fstat(fd_, &made) != 0)
        return false;
    oldSize_ = now.st_size;
    // The old content aside first, whole and flushed.
    std::string keeping;
    asideFd_ = MakeNewFile(FolderOf(temporary_), keeping);
    if (asideFd_ < 0)
        return false;
    if (!CopyContentOver(target_, asideFd_, oldSize_, options_.step) || (aside_ = KeepOldAside(keeping, now)).empty()) {
        const int error = ErrnoOr(EIO);
        unlink(keeping.c_str());
        errno = error;
        return false;
    }
    SyncFolder(aside_);
    // The mode the caller asked for, before the first new byte.
    if (!options_.keepIdentity && (now.st_mode & 07777) != finalMode_ && fchmod(target_, finalMode_) != 0)
        return false;
    // Room for the new content: a disk too full for it fails here, before
    // the destination is touched.
    if (made.st_size > oldSize_ && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    PlatformLog("File " + destination_ + " is rewritten in place; its old content is kept in " + aside_ +
                " until that is done");
    return true;
}

std::string ReplacingFile::KeepOldAside(const std::string& keeping, const struct stat& file)
{
    // Under the name the next writer of the file looks for, unless another
    // user's file holds it.
    const std::string named = RewriteAsideName(FolderOf(keeping), file);
    if (KeepAsideAs(keeping, named))
        return named;
    return errno == EEXIST ? KeepAside(keeping) : std::string();
}

bool ReplacingFile::Install(bool undoable)
{
    if (!inPlace_) {
        Step();
        if (!(undoable ? RenameKeepingOld() : RenameOver())) {
            // A sticky folder refuses to rename over another user's file, a
            // mount point (a file bound over another) refuses any rename.
            if (!exists_ || !(errno == EBUSY || (options_.keepIdentity && (errno == EPERM || errno == EACCES))))
                return false;
            inPlace_ = true;
            if (!PrepareInPlace())
                return false;
            return Install(undoable);
        }
        Step();
        SyncFolder(destination_);
        return true;
    }
    struct stat made {};
    if (fstat(fd_, &made) != 0)
        return false;
    if (!CopyContentOver(fd_, target_, made.st_size, options_.step)) {
        const int error = ErrnoOr(EIO);
        PutOldBack();
        errno = error;
        return false;
    }
    installed_ = Installed::kRewritten;
    return true;
}

bool ReplacingFile::RenameOver()
{
    if (rename(temporary_.c_str(), destination_.c_str()) != 0)
        return false;
    temporary_.clear();
    return true;
}

bool ReplacingFile::RenameKeepingOld()
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The old file keeps a name of its own, one that no writer removes,
        // until the others are in place too: a kill meanwhile leaves it.
        aside_ = LinkAside(destination_);
        if (!aside_.empty()) {
            PlatformLog("File " + destination_ + " is replaced together with other files; its old content is kept in " +
                        aside_ + " until all of them are in place");
            if (!RenameOver()) {
                const int error = errno;
                unlink(aside_.c_str());
                aside_.clear();
                errno = error;
                return false;
            }
            installed_ = Installed::kKeptAside;
            return true;
        }
        if (errno == ENOENT) {
            // Nothing there: another writer's file that appears meanwhile is
            // not replaced unseen.
            if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_NOREPLACE) == 0) {
                temporary_.clear();
                installed_ = Installed::kCreated;
                return true;
            }
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL || !RenameOver())
                return false;
            // A file system without the no-replace rename.
            installed_ = Installed::kCreated;
            return true;
        }
        if (errno == EXDEV) {
            // Another file system's file bound over the name.
            errno = EBUSY;
            return false;
        }
        return errno == EPERM || errno == EMLINK || errno == ENOTSUP ? ExchangeKeepingOld() : false;
    }
    errno = EAGAIN;
    return false;
}

bool ReplacingFile::ExchangeKeepingOld()
{
    // A file system without hard links: the new file takes the kept-aside
    // name first, and the exchange leaves the old file under it.
    struct stat now {};
    if (lstat(destination_.c_str(), &now) != 0)
        return false;
    if (!S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode)) {
        errno = EISDIR;
        return false;
    }
    const std::string aside = KeepAside(temporary_);
    if (!aside.empty()) {
        temporary_ = aside;
        if (renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) == 0) {
            temporary_.clear();
            aside_ = aside;
            installed_ = Installed::kKeptAside;
            PlatformLog("File " + destination_ + " is replaced together with other files; its old content is kept in " +
                        aside_ + " until all of them are in place");
            return true;
        }
        if (errno != EINVAL)
            return false;
    }
    if (!RenameOver())
        return false;
    // Nor a name for the old file beside it: it is gone.
    PlatformLog("File " + destination_ + " could not keep its old content aside");
    installed_ = Installed::kRenamed;
    return true;
}

void ReplacingFile::PutOldBack()
{
    // Read through the descriptor it was written with: its name may have
    // been given to another file since.
    if (CopyContentOver(asideFd_, target_, oldSize_, {}))
        return;
    PlatformLog("File " + destination_ + " could not be rewritten nor put back; its old content is in " + aside_);
    aside_.clear();
}

bool ReplacingFile::Undo()
{
    // Only what this call put there is taken back: a file another writer
    // put at the destination since stays.
    switch (installed_) {
    case Installed::kKeptAside:
        if (Holds(destination_) && !ExchangeBack())
            return false;
        break;
    case Installed::kCreated:
        if (Holds(destination_)) {
            const std::string taken = KeepAside(destination_);
            if (taken.empty())
                return false;
            if (Holds(taken)) {
                unlink(taken.c_str());
            } else if (renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, destination_.c_str(), RENAME_NOREPLACE) != 0) {
                PlatformLog("File " + destination_ + " of another writer is kept in " + taken);
                return false;
            }
        }
        break;
    case Installed::kRewritten:
        PutOldBack();
        if (aside_.empty())
            return false;
        break;
    case Installed::kRenamed:
        PlatformLog("File " + destination_ + " keeps its new content: its old one could not be kept");
        return false;
    case Installed::kNo:
        break;
    }
    installed_ = Installed::kNo;
    return true;
}

bool ReplacingFile::ExchangeBack()
{
    const auto keep = [this] {
        PlatformLog("File " + destination_ + " keeps its new content: its old content is in " + aside_);
        aside_.clear();
        return false;
    };
    if (renameat2(AT_FDCWD, aside_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL || rename(aside_.c_str(), destination_.c_str()) != 0)
            return keep();
        aside_.clear();
        return true;
    }
    if (!Holds(aside_) && renameat2(AT_FDCWD, aside_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) != 0) {
        PlatformLog("File " + destination_ + " of another writer is kept in " + aside_);
        aside_.clear();
        return false;
    }
    // The kept-aside name holds the new file now, or the old one when
    // another writer's file came in meanwhile and went back: it goes.
    unlink(aside_.c_str());
    aside_.clear();
    return true;
}

void ReplacingFile::Finish()
{
    // What is left is the old content (exchanged, or kept aside) and, in
    // place, the new content's copy.
    if (!aside_.empty())
        unlink(aside_.c_str());
    aside_.clear();
    installed_ = Installed::kNo;
    Discard();
}

bool ReplacingFile::Commit()
{
    if (!Prepare() || !Install(false)) {
        const int error = ErrnoOr(EIO);
        Discard();
        errno = error;
        return false;
    }
    Finish();
    return true;
}

void ReplacingFile::Discard()
{
    const int saved = errno;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    for (int* fd : {&target_, &asideFd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    // Kept aside while the destination was still whole.
    if (!aside_.empty())
        unlink(aside_.c_str());
    aside_.clear();
    inPlace_ = false;
    installed_ = Installed::kNo;
    errno = saved;
}

namespace {

// What a rename onto `path` replaces: the file of that name (a link itself),
// or, where there is none, the name in its folder.
std::tuple<dev_t, ino_t, std::string> Replaced(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0)
        return {info.st_dev, info.st_ino, std::string()};
    const size_t slash = path.rfind('/');
    if (stat(FolderOf(path).c_str(), &info) != 0)
        info = {};
    return {info.st_dev, info.st_ino, slash == std::string::npos ? path : path.substr(slash + 1)};
}

} // namespace

bool ReplacingFile::NamesOneFileTwice(const std::vector<ReplacingFile*>& files)
{
    std::vector<std::tuple<dev_t, ino_t, std::string>> replaced;
    for (const ReplacingFile* file : files) {
        if (file->inPlace_)
            replaced.emplace_back(file->existing_.st_dev, file->existing_.st_ino, std::string());
        else
            replaced.push_back(Replaced(file->destination_));
    }
    std::sort(replaced.begin(), replaced.end());
    return std::adjacent_find(replaced.begin(), replaced.end()) != replaced.end();
}

bool CommitTogether(const std::vector<ReplacingFile*>& files)
{
    // Files rewritten in place are locked one by one: in one order for all
    // writers, so that two of them never wait on each other.
    std::vector<ReplacingFile*> byFile(files);
    std::sort(byFile.begin(), byFile.end(), [](const ReplacingFile* a, const ReplacingFile* b) {
        return std::tie(a->existing_.st_dev, a->existing_.st_ino) < std::tie(b->existing_.st_dev, b->existing_.st_ino);
    });
    // One file named twice would wait on itself, or keep one content only.
    int error = ReplacingFile::NamesOneFileTwice(byFile) ? EINVAL : 0;
    for (ReplacingFile* file : byFile)
        if (error == 0 && !file->Prepare())
            error = ErrnoOr(EIO);
    size_t installed = 0;
    while (error == 0 && installed < files.size()) {
        // The last one is never taken back.
        if (files[installed]->Install(installed + 1 < files.size()))
            ++installed;
        else
            error = ErrnoOr(EIO);
    }
    if (error != 0) {
        // The one that failed has put its own content back; those before it
        // get theirs.
        while (installed > 0)
            files[--installed]->Undo();
        for (ReplacingFile* file : files)
            file->Discard();
        errno = error;
        return false;
    }
    for (ReplacingFile* file : files)
        file->Finish();
    return true;
}

bool ReplaceFileContent(const std::string& path, const void* data, size_t size, const ReplaceOptions& options)
{
    ReplacingFile file(path, options);
    if (!file.Open() || !file.Write(data, size)) {
        const int error = ErrnoOr(EIO);
        file.Discard();
        errno = error;
        return false;
    }
    return file.Commit();
}

} // namespace qelwin
