#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileReplace.h"
#include "NewFiles.h"
#include "platform/PlatformLog.h"
#include "platform/RegularFile.h"
#include "platform/WriteAll.h"

namespace qelwin {
namespace {

// The block between two steps of a test's hook.
constexpr size_t kStepBlock = 4096;

void SyncFolder(const std::string& path)
{
    FileDescriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        fsync(folder.Get());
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
    if (options_.followLink) {
        // A link keeps pointing at the file it named.
        struct stat link {};
        char resolved[PATH_MAX];
        if (lstat(destination_.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
            realpath(destination_.c_str(), resolved) != nullptr)
            destination_ = resolved;
    }
    exists_ = false;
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
    finalMode_ = options_.mode ? *options_.mode & 07777
                 : exists_     ? existing_.st_mode & 07777
                               : options_.modeOfNew & ~ProcessUmask() & 07777;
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

bool ReplacingFile::CreateNewFile(const std::string& folder)
{
    RemoveStaleNewFiles(folder);
    fd_ = MakeNewFile(folder, temporary_);
    return fd_ >= 0;
}

bool ReplacingFile::GiveOwnerAndMode()
{
    // Rewritten in place, the destination keeps its own owner and mode; the
    // new file stays the caller's, 0600.
    if (inPlace_)
        return true;
    if (options_.owner.given) {
        options_.owner.Apply(fd_);
    } else if (options_.keepIdentity && exists_) {
        struct stat made {};
        if (fstat(fd_, &made) != 0)
            return false;
        if ((made.st_uid != existing_.st_uid || made.st_gid != existing_.st_gid) &&
            fchown(fd_, existing_.st_uid, existing_.st_gid) != 0) {
            // A rename would give the file another owner or group.
            inPlace_ = true;
            return true;
        }
    }
    return fchmod(fd_, writingMode_) == 0;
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
    struct stat made {};
    if (fstat(fd_, &made) != 0)
        return false;
    oldSize_ = now.st_size;
    // The old content aside first, whole and flushed.
    std::string keeping;
    asideFd_ = MakeNewFile(FolderOf(temporary_), keeping);
    if (asideFd_ < 0)
        return false;
    if (!CopyContentOver(target_, asideFd_, oldSize_, options_.step) || (aside_ = KeepAside(keeping)).empty()) {
        const int error = ErrnoOr(EIO);
        unlink(keeping.c_str());
        errno = error;
        return false;
    }
    // Room for the new content: a disk too full for it fails here, before
    // the destination is touched.
    if (made.st_size > oldSize_ && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    PlatformLog("File " + destination_ + " is rewritten in place; its old content is kept in " + aside_ +
                " until that is done");
    return true;
}

bool ReplacingFile::Install(bool undoable)
{
    if (!inPlace_) {
        Step();
        if (undoable && exists_ &&
            renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) == 0) {
            // The old file now has the new file's name, until Finish.
            installed_ = Installed::kExchanged;
        } else if (rename(temporary_.c_str(), destination_.c_str()) == 0) {
            installed_ = exists_ ? Installed::kRenamed : Installed::kCreated;
            temporary_.clear();
        } else if (options_.keepIdentity && exists_ && (errno == EPERM || errno == EACCES)) {
            // A sticky folder refuses to rename over another user's file.
            inPlace_ = true;
            if (!PrepareInPlace())
                return false;
            return Install(undoable);
        } else {
            return false;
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
    switch (installed_) {
    case Installed::kExchanged:
        if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) != 0) {
            const std::string old = KeepAside(temporary_);
            if (!old.empty())
                temporary_.clear();
            PlatformLog("File " + destination_ + " keeps its new content: its old content is in " + old);
            return false;
        }
        break;
    case Installed::kCreated:
        if (unlink(destination_.c_str()) != 0)
            return false;
        break;
    case Installed::kRewritten:
        PutOldBack();
        if (aside_.empty())
            return false;
        break;
    case Installed::kRenamed:
        // A file system without the exchanging rename: the old file is gone.
        PlatformLog("File " + destination_ + " keeps its new content: its old one could not be kept");
        return false;
    case Installed::kNo:
        break;
    }
    installed_ = Installed::kNo;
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

bool CommitTogether(const std::vector<ReplacingFile*>& files)
{
    int error = 0;
    for (ReplacingFile* file : files)
        if (error == 0 && !file->Prepare())
            error = ErrnoOr(EIO);
    size_t installed = 0;
    while (error == 0 && installed < files.size()) {
        if (files[installed]->Install(true))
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
