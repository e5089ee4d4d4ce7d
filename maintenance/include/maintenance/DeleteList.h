// The package's delete list "._QEL_UPGRADE_delete": code page 852 text,
// lines ending in a line feed (a carriage return before it is dropped; a
// last line without one is not read). Program files, relative to the
// program folder, up to the first empty line; then program folders. Every
// entry must stay inside the program folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QelMaintenance {

// The largest delete list taken: a package's list of retired files is a few
// KiB; a larger one is refused before it is read.
constexpr uint64_t kDeleteListLimit = 1u << 20;

enum class DeleteListError {
    None,
    FileLine,   // a line of the file section cannot be taken
    FolderLine, // a line of the folder section cannot be taken
};

// Entries come back with "/" between their parts; empty folder lines are
// dropped (they never name the program folder itself).
DeleteListError ParseDeleteList(const std::string& bytes, std::vector<std::wstring>& files,
                                std::vector<std::wstring>& folders);

// A path relative to its folder that leads nowhere outside it: not empty,
// not absolute, no drive, no ".." part, no NUL. Either slash separates.
bool IsInsideRelativePath(const std::wstring& path);

} // namespace QelMaintenance
