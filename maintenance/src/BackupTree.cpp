#include "maintenance/BackupTree.h"
#include "maintenance/FileAttributes.h"
#include "maintenance/IMException.h"
#include "maintenance/Logger.h"
#include "maintenance/WorkFolder.h"

#include <platform/HexDigit.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QelMaintenance {
namespace {

const Logger& TreeLog()
{
    static const Logger log(L"BackupTree");
    return log;
}

// Every item below `root` as its relative path; folders after their
// content when `foldersLast`.
void Walk(const std::string& root, const std::string& relative, bool foldersLast,
          const std::function<void(const std::string& relative, bool folder)>& visit)
{
    DIR* folder = ::opendir((root + "/" + relative).c_str());
    if (folder == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        if (::lstat((root + "/" + path).c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!foldersLast)
            visit(path, isFolder);
        if (isFolder)
            Walk(root, path, foldersLast, visit);
        if (foldersLast)
            visit(path, isFolder);
    }
}

std::string RecordName(const std::string& relative)
{
    return WorkFolder::NameOf(relative);
}

bool RootsAlone(const std::string& path, bool folder)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) &&
           info.st_uid == 0 && (info.st_mode & 077) == 0;
}

int RemoveRecordEntry(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

} // namespace

void RecordTreeAttributes(const std::string& root, const std::string& records)
{
    ::nftw(records.c_str(), RemoveRecordEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (::mkdir(records.c_str(), 0700) != 0 || ::chmod(records.c_str(), 0700) != 0) {
        TreeLog().Error(L"RecordTreeAttributes: Records folder not created. (path: %hs)", records.c_str());
        ThrowIMException(128);
    }
    FileAttributes::Read(root).Save(records + "/" + RecordName(std::string()));
    Walk(root, std::string(), false, [&](const std::string& relative, bool) {
        FileAttributes::Read(root + "/" + relative).Save(records + "/" + RecordName(relative));
    });
}

void RestoreTreeAttributes(const std::string& root, const std::string& records)
{
    if (!RootsAlone(records, true)) {
        TreeLog().Error(L"RestoreTreeAttributes: Records folder is not root's alone. Hack attempt? (path: %hs)",
                        records.c_str());
        ThrowIMException(153);
    }
    const auto restore = [&](const std::string& relative) {
        const std::string record = records + "/" + RecordName(relative);
        struct stat info {};
        if (::lstat(record.c_str(), &info) != 0)
            return;
        if (!RootsAlone(record, false)) {
            TreeLog().Error(L"RestoreTreeAttributes: Record is not root's alone. Hack attempt? (path: %hs)",
                            record.c_str());
            ThrowIMException(153);
        }
        FileAttributes::Load(record).Apply(relative.empty() ? root : root + "/" + relative);
    };
    // Folders last, so that a folder's own mode never keeps its content out.
    Walk(root, std::string(), true, [&](const std::string& relative, bool) { restore(relative); });
    restore(std::string());
}

void RemoveEntriesMissingFrom(const std::string& root, const std::string& reference)
{
    Walk(root, std::string(), true, [&](const std::string& relative, bool folder) {
        struct stat info {};
        if (::lstat((reference + "/" + relative).c_str(), &info) == 0)
            return;
        const std::string path = root + "/" + relative;
        TreeLog().Info(L"RemoveEntriesMissingFrom: Removing what the backup does not have. (path: %hs)", path.c_str());
        if ((folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) {
            TreeLog().Error(L"RemoveEntriesMissingFrom: Removal failed. (path: %hs, errno: %d)", path.c_str(), errno);
            ThrowIMException(131);
        }
    });
}

} // namespace QelMaintenance
