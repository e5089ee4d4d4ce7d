// The old content of a file rewritten in place is kept aside, whole and
// flushed before the first new byte, under a name the file itself gives:
// ".qel-old-<device>.<inode>" in the folder of the writer's new file (the
// file's own folder, or the temporary folder). The name stays only while
// the rewrite runs: a writer killed meanwhile leaves it, and the next writer
// of the file puts that old content back before anything else.
#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

namespace qelwin {

// The name under which an in-place rewrite of `file` keeps its old content
// in `folder`.
std::string RewriteAsideName(const std::string& folder, const struct stat& file);

// Whether a rewrite of `file` (found at `destination`) may have been left
// unfinished: an old content of it is kept aside.
bool RewriteMayBeUnfinished(const std::string& destination, const struct stat& file);

// Puts back the old content of the caller's unfinished rewrite of the file
// open as `fd` (read and write, its rewriters' lock held) and removes its
// kept-aside name; a kill meanwhile leaves that name for the next writer.
// `step` (may be empty) runs before every block. False with errno.
bool PutBackUnfinishedRewrite(int fd, const std::string& destination, const std::function<void()>& step);

} // namespace qelwin
