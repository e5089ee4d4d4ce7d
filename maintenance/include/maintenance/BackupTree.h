// What a backup keeps of a folder tree beside the files' bytes, and the
// restore of the tree as it was: each file's and folder's owner, group,
// mode and access list as records in a root-only folder (named by the
// SHA-1 of the item's relative path, so the longest names fit), and the
// removal of what the tree gained since. Links are never followed.
#pragma once

#include <string>

namespace QelMaintenance {

// Records every item of `root` (the folder itself too) in `records`, which
// is made anew, root's own with mode 0700. 128 when a record cannot be
// written, 127 when an item cannot be read.
void RecordTreeAttributes(const std::string& root, const std::string& records);
// Puts the recorded attributes back on the items of `root` that have one.
// 153 when the records' folder or a record is not root's own alone.
void RestoreTreeAttributes(const std::string& root, const std::string& records);
// Removes the items of `root` that `reference` (at the same relative path)
// does not have. 131 when one cannot be removed.
void RemoveEntriesMissingFrom(const std::string& root, const std::string& reference);

} // namespace QelMaintenance
