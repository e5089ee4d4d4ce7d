// Files of the file-backed stand-ins: their folders, whole reads, and whole
// replacements, in which readers and a later crash see either the old or the
// new file. Results are errno values (0: success).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

#include "platform/FileLock.h"
#include "platform/RegularFile.h"

namespace qelwin {

std::string FolderOf(const std::string& path);

// Creates the folder and the missing ones above it; a folder this call
// made (and still finds in its place, empty and its own) gets `owner`,
// through its descriptor.
int MakeFolders(const std::string& folder, mode_t mode, const FileOwner& owner = {});

// The folder `relative` ("a/b") below the open folder `base`, reached
// through no link, made with `mode` where missing when `create` (a folder
// made gets `owner`, as above): 0 with `folder` open, or errno (ELOOP for a
// link, ENOTDIR, ENOENT when missing and not made).
int OpenFoldersBelow(int base, const std::string& relative, mode_t mode, bool create, FileDescriptor& folder,
                     const FileOwner& owner = {});

// A path that reaches the open folder itself, whatever is renamed or linked
// in the place it was found.
std::string PathOfOpenFolder(const FileDescriptor& folder);

// The folder of the file `path` held open in `folder` (made, 0700, where
// missing when `create`), never through a link in its last part and, below
// a home not the process' own (ForeignHomeFolder), through no link at all:
// 0 and `reached`, the path of the file to use while `folder` is open, or
// errno (ELOOP for a link).
int ReachBelowHome(const std::string& path, bool create, FileDescriptor& folder, std::string& reached);

// A file of a key folder (the software keys', the CryptoAPI stand-in's, a
// user's certificate store),
// reached through the folder held open in `folder`: the folder (made, 0700,
// when `create`) is never a link and is used only when it is the process'
// own and no one else may write it; a folder that another user left or
// linked in its place is neither read nor written. 0 and `reached`, the path
// to use while `folder` is open, or errno (EPERM for a folder not the
// process' own).
int ReachKeyFile(const std::string& path, bool create, FileDescriptor& folder, std::string& reached);

// Replaces `path` by `content` with permissions `mode` (ReplacingFile, whose
// options say what `step` and `owner` do). Callers hold their writers' lock.
int ReplaceFile(const std::string& path, const std::string& content, mode_t mode,
                const std::function<void()>& step = {}, const FileOwner& owner = {});

} // namespace qelwin
