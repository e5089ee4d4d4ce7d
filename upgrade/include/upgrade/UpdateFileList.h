// The list of files and folders that an update compares, fetches and
// deletes. Paths are relative to their location's folder, with "\" as the
// separator; folder paths end with one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upgrade/Sha1Hash.h"

enum class FileLocation : int32_t { Unknown = 0, ProgramFolder = 1, SystemFolder = 2, SystemFolderCom = 3 };

enum class EntryState : int32_t { Remote = 1, Local = 2, Changed = 3, Unchanged = 4, DontTouch = 5 };

struct FileListEntry {
    FileLocation location = FileLocation::Unknown;
    std::wstring path;
    Sha1Hash hash;
    EntryState state = EntryState::Remote;
    uint32_t size = 0;
};

struct DirListEntry {
    FileLocation location = FileLocation::Unknown;
    std::wstring path;
    EntryState state = EntryState::Remote;
};

struct UpdateFileList {
    std::vector<FileListEntry> files;
    std::vector<DirListEntry> dirs;
};

// The location's text in the service's messages ("program_folder", ...);
// an unknown text reads as Unknown, a value outside 1..3 writes "unknown".
FileLocation FileLocationFromText(const std::string& text);
const char* FileLocationToText(FileLocation location);

// Entries of one location, or of the two system locations, by path (code
// unit by code unit, the shorter first); others by location.
bool CompareFileEntries(const FileListEntry& a, const FileListEntry& b);
bool CompareDirEntries(const DirListEntry& a, const DirListEntry& b);
void SortUpdateLists(UpdateFileList& list);
