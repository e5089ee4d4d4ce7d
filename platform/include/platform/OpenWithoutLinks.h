// Opens a path without following any symbolic link on its way (openat2()
// with RESOLVE_NO_SYMLINKS and RESOLVE_NO_MAGICLINKS), for folders and files
// whose every part must be the one that is there, not one a link names.
#pragma once

#include <string>

namespace qelwin {

// `path` relative to the open folder `folder` (or AT_FDCWD), with the flags
// of open() (O_CLOEXEC is always added). With `beneath` nothing outside
// `folder` is reached (RESOLVE_BENEATH: no absolute path, no ".." above
// it). The descriptor, or -1 with errno: ELOOP for a link on the way, EXDEV
// for a way out of `folder`, ENOSYS on a kernel without openat2().
int OpenWithoutLinks(int folder, const std::string& path, int flags, bool beneath);

// True when the absolute path `path` names a folder that no link leads to
// and that root alone can change, as every folder on its way (one that
// others may write only with the sticky bit, as /tmp, keeps root's names
// root's); "." and ".." are refused.
bool IsRootsAllTheWay(const std::string& path);

} // namespace qelwin
