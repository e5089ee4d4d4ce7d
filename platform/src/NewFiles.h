// The files a replacement makes beside its destination or in the temporary
// folder: ".qel-new-<pid>-<n>" while a writer works on it (the writer holds
// an exclusive lock on it), ".qel-old-<pid>-<n>" for an old content kept
// aside. Also the copy of one file's content over another's.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace qelwin {

// $TMPDIR, else "/tmp".
std::string TemporaryFolder();

// A new empty file in `folder` (mode 0600, made only by this call, never
// through a link), locked for the writer's life; its descriptor (read and
// write) and name, or -1 with errno.
int MakeNewFile(const std::string& folder, std::string& name);

// Removes the new files in `folder` of the caller's writers that are no
// longer running; a bounded part of the folder each call, read on from where
// the process' last call in that folder stopped (from its start again once
// it reached the end), so that no number of other names keeps a stale file
// for good.
void RemoveStaleNewFiles(const std::string& folder);

// Gives the new file `name` a kept-aside name in its folder; the new name,
// or an empty text with errno.
std::string KeepAside(const std::string& name);
// The same under the name `aside`, which must be free (EEXIST). False with
// errno.
bool KeepAsideAs(const std::string& name, const std::string& aside);

// Gives the file at `name` a second, kept-aside name in its folder (a hard
// link: the file stays where it is); that name, or an empty text with errno.
std::string LinkAside(const std::string& name);

// The permissions open(2) gives a file made in `folder` with `mode`: less the
// umask, or as the folder's default ACL says.
mode_t ModeOfNewFile(const std::string& folder, mode_t mode);

// The access ACL of the file at `path` (a link followed when `follow`):
// empty when it has none beyond its mode. False with errno.
bool ReadAccessList(const std::string& path, bool follow, std::string& list);

// Gives the open file `fd` the access ACL `list` (empty: none beyond its
// mode, also when its folder's default ACL gave it one). False with errno.
bool GiveAccessList(int fd, const std::string& list);

// Writes the first `size` bytes of `from` over `to` from its start, cuts `to`
// to `size` and flushes it; `step` (may be empty) runs before every block.
// False with errno.
bool CopyContentOver(int from, int to, off_t size, const std::function<void()>& step);

} // namespace qelwin
