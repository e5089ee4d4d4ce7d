// The trash of a user (the freedesktop.org trash layout):
// "<XDG data home>/Trash/files/<name>" with "info/<name>.trashinfo", the
// trash and its folders the user's own and reached through no link.
#pragma once

#include <string>

namespace QelMaintenance {

// Moves the file or folder (a link itself, never its target) into the
// running user's trash under a free name; returns 0 or the errno of the
// failure, leaving the item where it was. The trash records `recordedPath`
// (when given) as the item's place, for a `path` reached through a held
// folder.
int MoveToTrash(const std::string& path, const std::string& recordedPath = std::string());

// The item `name` below the open folder `folder` into the trash of the
// data folder `dataHome` (recorded as `recordedPath`), as a recycle bin
// takes it: where the trash cannot take it (another file system, no trash
// of the running user's there), it is removed for good. 0 or errno.
int DiscardBelow(int folder, const std::string& name, const std::string& dataHome, const std::string& recordedPath);

// The item `name` below `folder` and everything in it removed, links
// themselves and never what they name, holding one folder open at a time
// however deep the tree (ESTALE when a folder of it was moved out from
// under the removal). 0 or errno.
int RemoveTreeBelow(int folder, const std::string& name);

} // namespace QelMaintenance
