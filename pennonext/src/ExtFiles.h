// Files and folders of the extension. Paths are UTF-8 text; "/" separates
// their parts.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace QelPennonExt {

// The whole file appended to `out`; false for an empty path, a file that
// cannot be opened or read, or anything but a regular file.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);
// Replaces the file by `bytes`: written to a new file beside it, flushed,
// then renamed over it, so that the file is the old or the new one, never a
// part; a name standing for a link is replaced, not followed. The file
// keeps its mode; a new one gets `mode` less the umask. Missing folders are
// made. False for an empty path or any failed step (the old
// file stays).
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode = 0644);
// Cuts the file to its last 2048 bytes when it is longer; false when it
// cannot be read or rewritten.
bool TrimLogFile(const std::string& path);
// Makes every missing folder of the path; false at the first that cannot
// be made.
bool CreateDirectories(const std::string& path);
// Names of the entries of a folder that are not folders; empty when it
// cannot be read.
std::vector<std::string> ListFiles(const std::string& folder);
// `base` + "/" + `more` (one separator between them); exception 108
// "PathAppend() failed" for an empty base.
std::string PathAppend(const std::string& base, const std::string& more);
// The absolute, normalised form ("." and ".." resolved in the text);
// exception 108 "_wfullpath() failed" when there is none.
std::string FullPath(const std::string& path);
// The text before the last "/", empty when there is none.
std::string ParentFolder(const std::string& path);
// The text after the last "/", the whole text when there is none.
std::string FileNameOf(const std::string& path);
// From the last "." of the file name on, empty when there is none.
std::string FileExtension(const std::string& path);
// The current folder, empty when it cannot be had.
std::string CurrentDirectory();

} // namespace QelPennonExt
