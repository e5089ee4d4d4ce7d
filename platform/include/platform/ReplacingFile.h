// The one way files are replaced: the new content is written whole to a new
// file and only then put in the destination's place, so that no failure and
// no kill leaves a part of it there or cuts what stood there before.
//
// The new file is made under a short name beside the destination
// (".qel-new-<pid>-<n>", O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600), given its
// owner (the destination's owner and group, where it exists; a writer that
// may not give them nor rewrite the destination keeps the new file as its
// own, and a group other than the old one gets nothing), the destination's
// ACL (or none) and a mode never wider than the destination's before its
// first byte, flushed and renamed over the destination. The next writer
// into a folder removes the new files of its user's writers that are no
// longer running.
//
// A destination that must stay the same file (options.keepIdentity: it has
// other hard links, it belongs to another user, or its folder takes no new
// file or refuses the rename), and one whose owner or group the writer may
// not give a new file while it may write the destination, is rewritten in
// place instead, one writer at a time (a lock on the destination itself):
// from the whole new content, after its old content has been kept aside
// (".qel-old-<device>.<inode>" beside the new file, its path logged), which
// is put back on any failure and removed once the new content is in. A
// rewrite that a kill cut short is undone by the next writer of the file,
// which puts that old content back first. A destination that is a mount
// point is rewritten in place too.
//
// Files committed together keep each old file under a ".qel-old-<pid>-<n>"
// name (logged) until all are in place; no writer ever removes such a name,
// so that a kill between the renames leaves every old content on disk.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "platform/FileLock.h"

namespace qelwin {

struct ReplaceOptions {
    // The new content's permissions, never wider than those of the file it
    // replaces; without a value those of the file it replaces, or, when
    // there is none, `modeOfNew` as open(2) gives it (less the umask, or as
    // the folder's default ACL says).
    std::optional<mode_t> mode;
    mode_t modeOfNew = 0644;
    // The new file's owner when given (a process writing another user's
    // files as root); else the destination's own owner and group, or the
    // caller's for a new file.
    FileOwner owner;
    // A destination that is a symbolic link: its target gets the content
    // (else the link itself is replaced).
    bool followLink = false;
    // The destination is the file the caller writes, as an open for writing
    // would: it must be a regular file the caller may write, and it keeps
    // its owner, its mode and its other hard links (rewritten in place where
    // a rename would change them).
    bool keepIdentity = false;
    // Runs before every 4 KiB written, before the flush, the rename and the
    // flush of the folder, and before every block of an in-place rewrite.
    std::function<void()> step;

    // The rules of a file the caller opens for writing: a link is followed
    // as open(2) follows it, the file keeps its identity, owner and mode; a
    // new one is 0644 less the umask.
    static ReplaceOptions OfOpenedFile()
    {
        ReplaceOptions options;
        options.followLink = true;
        options.keepIdentity = true;
        return options;
    }
};

class ReplacingFile {
public:
    explicit ReplacingFile(std::string destination, ReplaceOptions options = {});
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the new file. False with errno when the destination may not be
    // replaced or no new file can be made.
    bool Open();
    // The new file's descriptor for writing (-1 before Open).
    int Descriptor() const { return fd_; }
    // Appends to the new file. False with errno.
    bool Write(const void* data, size_t size);
    // Puts the new content in the destination's place. False with errno, the
    // new file removed and the destination as it was, on failure.
    bool Commit();
    // Removes the new file (also done by the destructor when not committed).
    void Discard();

private:
    friend bool CommitTogether(const std::vector<ReplacingFile*>& files);

    bool FollowLink();
    bool CreateNewFile(const std::string& folder);
    // Whether `path` names the new file.
    bool Holds(const std::string& path) const;
    bool GiveOwnerAndMode();
    // Gives the new file the old one's owner and group; false when the
    // caller may not.
    bool GiveOldOwner();
    bool MayRewriteInPlace() const;
    // Puts back what an unfinished rewrite in place kept aside.
    bool PutBackOldContent();
    // Names the copy `keeping` of the old content of `file`; the name or
    // an empty text with errno.
    static std::string KeepOldAside(const std::string& keeping, const struct stat& file);
    // Whether two of `files` would put their content in one file.
    static bool NamesOneFileTwice(const std::vector<ReplacingFile*>& files);
    // Everything but the step that puts the content in place: the flush, the
    // final mode and, for an in-place rewrite, the old content kept aside.
    bool Prepare();
    bool PrepareInPlace();
    // Puts the new content in place; with `undoable` the old content stays
    // at hand until Finish (Undo puts it back).
    bool Install(bool undoable);
    bool RenameOver();
    // The rename of a commit with others: the old file stays under a
    // kept-aside name (logged) until Finish or Undo.
    bool RenameKeepingOld();
    bool ExchangeKeepingOld();
    bool ExchangeBack();
    // Copies the kept-aside content back over the destination (its path is
    // logged and kept when that fails).
    void PutOldBack();
    bool Undo();
    void Finish();
    void Step() const;

    std::string destination_;
    ReplaceOptions options_;
    std::string temporary_;
    int fd_ = -1;
    bool exists_ = false;
    struct stat existing_ {};
    // The destination's access ACL, empty when it has none.
    std::string accessList_;
    struct stat made_ {};
    mode_t finalMode_ = 0;
    mode_t writingMode_ = 0;
    bool inPlace_ = false;
    // In place: the destination opened for writing and its old content.
    int target_ = -1;
    int asideFd_ = -1;
    std::string aside_;
    off_t oldSize_ = 0;
    // After an undoable install: how to put the old content back.
    enum class Installed { kNo, kCreated, kKeptAside, kRenamed, kRewritten } installed_ = Installed::kNo;
};

// Commits several files as one: every new content is written whole and
// flushed before the first is put in place, and when one cannot be put in
// place those already replaced get their old content back. Two names of one
// file are refused (EINVAL) before anything changes. False with errno.
bool CommitTogether(const std::vector<ReplacingFile*>& files);

// The whole of `size` bytes as the new content of `path`. False with errno.
bool ReplaceFileContent(const std::string& path, const void* data, size_t size, const ReplaceOptions& options);

} // namespace qelwin
