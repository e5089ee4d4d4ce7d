#include "upgrade/UpdateFileList.h"

#include <algorithm>

namespace {

const struct {
    const char* text;
    FileLocation location;
} kLocationTexts[] = {
    {"unknown", FileLocation::Unknown},
    {"program_folder", FileLocation::ProgramFolder},
    {"system_folder", FileLocation::SystemFolder},
    {"system_folder_com", FileLocation::SystemFolderCom},
};

bool IsSystem(FileLocation location)
{
    return location == FileLocation::SystemFolder || location == FileLocation::SystemFolderCom;
}

bool ComesFirst(FileLocation aLocation, const std::wstring& aPath, FileLocation bLocation, const std::wstring& bPath)
{
    if (aLocation == bLocation || (IsSystem(aLocation) && IsSystem(bLocation)))
        return aPath < bPath;
    return static_cast<int32_t>(aLocation) < static_cast<int32_t>(bLocation);
}

} // namespace

FileLocation FileLocationFromText(const std::string& text)
{
    for (const auto& entry : kLocationTexts) {
        if (text == entry.text)
            return entry.location;
    }
    return FileLocation::Unknown;
}

const char* FileLocationToText(FileLocation location)
{
    for (const auto& entry : kLocationTexts) {
        if (location == entry.location)
            return entry.text;
    }
    return "unknown";
}

bool CompareFileEntries(const FileListEntry& a, const FileListEntry& b)
{
    return ComesFirst(a.location, a.path, b.location, b.path);
}

bool CompareDirEntries(const DirListEntry& a, const DirListEntry& b)
{
    return ComesFirst(a.location, a.path, b.location, b.path);
}

// Stable, so that of two entries for one place the service's comes first.
void SortUpdateLists(UpdateFileList& list)
{
    std::stable_sort(list.files.begin(), list.files.end(), CompareFileEntries);
    std::stable_sort(list.dirs.begin(), list.dirs.end(), CompareDirEntries);
}
