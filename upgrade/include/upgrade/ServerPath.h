// Relative paths that the update service names, checked before anything is
// joined to a folder: writes, deletions and hashing alike.
#pragma once

#include <string>

// A path as the service sends it ("/" between its parts): not empty, no
// part empty, "." or "..", no backslash (so nothing absolute). A folder may
// end with one "/".
bool IsSafeServerPath(const std::wstring& path, bool folder);

// The same rule for a path of an update list ("\" between its parts, a
// folder ending with one); the path with "/" between its parts, or empty
// when it is not safe.
std::wstring SafeListPath(const std::wstring& path, bool folder);
