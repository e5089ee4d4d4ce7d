// Whole-file replacement for the file-backed stand-ins: a new content is
// written to a temporary file beside the old one, flushed and renamed over
// it, so that readers and a later crash see either the old or the new file.
// Results are errno values (0: success).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

#include "platform/FileLock.h"

namespace qelwin {

std::string FolderOf(const std::string& path);

// Creates the folder and the missing ones above it.
int MakeFolders(const std::string& folder, mode_t mode, const FileOwner& owner = {});

// Reads a whole regular file of at most `limit` bytes (EFBIG beyond,
// kNotRegularFile for anything else but a regular file).
int ReadWholeFile(const std::string& path, size_t limit, std::string& content);

// Replaces `path` by `content` with permissions `mode`. `step` (may be
// empty) runs before every 4 KiB written and before the flush, the rename
// and the flush of the folder. Callers hold their writers' lock.
int ReplaceFile(const std::string& path, const std::string& content, mode_t mode,
                const std::function<void()>& step = {}, const FileOwner& owner = {});

// Removes the temporary files that killed writers left beside `path`
// (to be called under the writers' lock).
void RemoveStaleTemporaries(const std::string& path);

} // namespace qelwin
