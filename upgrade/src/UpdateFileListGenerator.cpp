#include "upgrade/UpdateFileListGenerator.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#include "platform/SystemFolder.h"
#include "platform/TextConv.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"

namespace {

constexpr size_t kLongestFolderPath = 258; // this many characters or more are refused

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsSystem(FileLocation location)
{
    return location == FileLocation::SystemFolder || location == FileLocation::SystemFolderCom;
}

std::string LocalPath(const std::wstring& folder, const std::wstring& relative)
{
    return qelwin::WideToUtf8Lossy(folder + BackslashesToSlashes(relative));
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The folders the service forbids to touch take everything below them out
// of the list, on both sides.
void DropDontTouchFolders(UpdateFileList& work)
{
    std::vector<DirListEntry> forbidden;
    for (const DirListEntry& dir : work.dirs) {
        if (dir.state == EntryState::DontTouch)
            forbidden.push_back(dir);
    }
    if (forbidden.empty())
        return;
    auto below = [&](FileLocation location, const std::wstring& path) {
        return std::any_of(forbidden.begin(), forbidden.end(), [&](const DirListEntry& d) {
            return d.location == location && StartsWith(path, d.path);
        });
    };
    work.dirs.erase(std::remove_if(work.dirs.begin(), work.dirs.end(),
                                   [&](const DirListEntry& dir) {
                                       return dir.state == EntryState::DontTouch || below(dir.location, dir.path + L"\\");
                                   }),
                    work.dirs.end());
    work.files.erase(std::remove_if(work.files.begin(), work.files.end(),
                                    [&](const FileListEntry& file) { return below(file.location, file.path); }),
                     work.files.end());
}

template <typename Entry>
bool SamePlace(const Entry& a, const Entry& b)
{
    return a.location == b.location && a.path == b.path;
}

void MergeDirs(std::vector<DirListEntry>& dirs)
{
    std::vector<DirListEntry> merged;
    for (DirListEntry& entry : dirs) {
        if (!merged.empty() && SamePlace(merged.back(), entry)) {
            DirListEntry& first = merged.back();
            bool localAndRemote = (first.state == EntryState::Local && entry.state == EntryState::Remote) ||
                                  (first.state == EntryState::Remote && entry.state == EntryState::Local);
            if (localAndRemote || first.state == EntryState::Unchanged || entry.state == EntryState::Unchanged) {
                first.state = EntryState::Unchanged;
                continue;
            }
        }
        merged.push_back(std::move(entry));
    }
    dirs = std::move(merged);
}

} // namespace

int32_t UpdateFileListGenerator::setRemoteFileList(const UpdateFileList& remoteList)
{
    remote = &remoteList;
    return QELUPGR_OK;
}

int32_t UpdateFileListGenerator::GenerateUpdateFileList(UpdateFileList& out)
{
    if (!remote) {
        WriteLog(QELUPGR_LOG_ERROR, L"GenerateUpdateFileList: Před použitím nebyl nastaven filelist serveru.");
        return QELUPGR_ERR_ARGUMENT;
    }
    UpdateFileList work = *remote;
    const std::wstring programFolder = config.getProgramPath();
    if (int32_t result = GenerateFileList(programFolder, L"", work); result != QELUPGR_OK)
        return result;
    SortUpdateLists(work);

    std::optional<std::string> systemFolder = qelwin::SystemFolder();
    if (!systemFolder) {
        WriteLog(QELUPGR_LOG_ERROR, L"GenerateUpdateList: Nepodařilo se zjistit umístění systémové složky v OS.");
        return QELUPGR_ERR_SYSTEM_FOLDER;
    }
    const std::wstring systemPrefix = qelwin::Utf8ToWideLossy(*systemFolder) + L"/";

    DropDontTouchFolders(work);
    MergeDirs(work.dirs);

    std::vector<FileListEntry> merged;
    for (FileListEntry& entry : work.files) {
        if (merged.empty() || !SamePlace(merged.back(), entry)) {
            merged.push_back(std::move(entry));
            continue;
        }
        FileListEntry& first = merged.back();
        if (first.state == EntryState::Local && entry.state == EntryState::Remote) {
            if (int32_t result = first.hash.calcFromFile(programFolder + BackslashesToSlashes(first.path)); result != QELUPGR_OK)
                return result;
            if (first.hash == entry.hash) {
                first.state = EntryState::Unchanged;
            } else {
                first.state = EntryState::Changed;
                first.hash = entry.hash;
                first.size = entry.size;
            }
        } else if (first.state == EntryState::Remote && entry.state == EntryState::Local) {
            if (int32_t result = entry.hash.calcFromFile(programFolder + BackslashesToSlashes(entry.path)); result != QELUPGR_OK)
                return result;
            first.state = first.hash == entry.hash ? EntryState::Unchanged : EntryState::Changed;
        } else if (first.state == EntryState::DontTouch || entry.state == EntryState::DontTouch) {
            merged.pop_back(); // neither updated nor deleted
        } else if (first.state == EntryState::Unchanged) {
        } else if (entry.state == EntryState::Unchanged) {
            first.state = EntryState::Unchanged;
        } else {
            merged.push_back(std::move(entry));
        }
    }
    work.files = std::move(merged);

    for (DirListEntry& dir : work.dirs) {
        if (IsSystem(dir.location) && IsFolder(LocalPath(systemPrefix, dir.path)))
            dir.state = EntryState::Unchanged;
    }
    for (FileListEntry& file : work.files) {
        if (!IsSystem(file.location) || file.state != EntryState::Remote)
            continue;
        std::wstring installed = systemPrefix + BackslashesToSlashes(file.path);
        if (!Exists(qelwin::WideToUtf8Lossy(installed)))
            continue;
        Sha1Hash present;
        if (int32_t result = present.calcFromFile(installed); result != QELUPGR_OK)
            return result;
        file.state = present == file.hash ? EntryState::Unchanged : EntryState::Changed;
    }
    out = std::move(work);
    return QELUPGR_OK;
}

int32_t UpdateFileListGenerator::GenerateFileList(const std::wstring& root, const std::wstring& relative,
                                                  UpdateFileList& work)
{
    if ((root + relative).size() >= kLongestFolderPath) {
        WriteLog(QELUPGR_LOG_ERROR,
                 L"GenerateUpdateFileList: Cesta ke složce s aplikací přesahuje maximální povolenou délku cesty.");
        return QELUPGR_ERR_PATH_TOO_LONG;
    }
    const std::string folder = LocalPath(root, relative);
    DIR* search = ::opendir(folder.c_str());
    if (!search) {
        WriteLog(QELUPGR_LOG_ERROR, L"GenerateUpdateFileList: Udaná složka \"%ls\" neexistuje.",
                 (qelwin::Utf8ToWideLossy(folder) + L"*").c_str());
        return QELUPGR_ERR_NO_FOLDER;
    }
    struct Closer {
        DIR* search;
        ~Closer() { ::closedir(search); }
    } closer{search};
    while (true) {
        errno = 0;
        const dirent* found = ::readdir(search);
        if (!found)
            break;
        std::string name = found->d_name;
        if (name == "." || name == "..")
            continue;
        std::wstring wideName = qelwin::Utf8ToWideLossy(name);
        struct stat info {};
        bool isFolder = ::fstatat(dirfd(search), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        if (isFolder) {
            WriteLog(QELUPGR_LOG_DEBUG, L"Adresar: %ls", wideName.c_str());
            std::wstring subfolder = relative + wideName + L"\\";
            work.dirs.push_back(DirListEntry{FileLocation::ProgramFolder, subfolder, EntryState::Local});
            if (int32_t result = GenerateFileList(root, subfolder, work); result != QELUPGR_OK)
                return result;
        } else {
            WriteLog(QELUPGR_LOG_DEBUG, L"Soubor: %ls", wideName.c_str());
            FileListEntry file;
            file.location = FileLocation::ProgramFolder;
            file.path = relative + wideName;
            file.state = EntryState::Local;
            work.files.push_back(std::move(file));
        }
    }
    if (errno != 0) {
        WriteLog(QELUPGR_LOG_ERROR,
                 L"GenerateFileList: Při procházení složky s aplikací došlo k chybě systému číslo %d.", errno);
        return QELUPGR_ERR_FOLDER_WALK;
    }
    return QELUPGR_OK;
}
