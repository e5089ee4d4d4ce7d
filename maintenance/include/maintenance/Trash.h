// The running user's trash (the freedesktop.org trash layout):
// "<XDG data home>/Trash/files/<name>" with "info/<name>.trashinfo".
#pragma once

#include <string>

namespace QelMaintenance {

// Moves the file or folder (a link itself, never its target) into the
// trash under a free name; returns 0 or the errno of the failure, leaving
// the item where it was. The trash records `recordedPath` (when given) as
// the item's place, for a `path` reached through a held folder.
int MoveToTrash(const std::string& path, const std::string& recordedPath = std::string());

} // namespace QelMaintenance
