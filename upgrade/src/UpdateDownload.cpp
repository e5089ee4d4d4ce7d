#include "upgrade/UpgradeApi.h"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <platform/ReplacingFile.h>
#include <platform/TextConv.h>

#include "UpgradeState.h"
#include "upgrade/ServerPath.h"
#include "upgrade/UpdateDownloader.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeText.h"

namespace {

const wchar_t* const kSystem = L"_QEL_UPGRADE_SYSTEM";
const wchar_t* const kSystemCom = L"_QEL_UPGRADE_SYSTEM_COM";

std::string Narrow(const std::wstring& path)
{
    return qelwin::WideToUtf8Lossy(path);
}

bool MakeFolder(const std::wstring& path)
{
    return ::mkdir(Narrow(path).c_str(), 0755) == 0;
}

// The staging path of a list entry, or empty when its path is not safe.
std::wstring StagingPath(const std::wstring& staging, FileLocation location, const std::wstring& path, bool folder)
{
    const std::wstring relative = SafeListPath(path, folder);
    if (relative.empty())
        return std::wstring();
    std::wstring prefix;
    if (location == FileLocation::SystemFolder)
        prefix = std::wstring(kSystem) + L"/";
    else if (location == FileLocation::SystemFolderCom)
        prefix = std::wstring(kSystemCom) + L"/";
    return staging + prefix + relative;
}

bool ToFetch(const FileListEntry& file)
{
    return file.state == EntryState::Remote || file.state == EntryState::Changed;
}

bool ToDelete(EntryState state, FileLocation location)
{
    return state == EntryState::Local && location == FileLocation::ProgramFolder;
}

bool ToCreate(const DirListEntry& dir)
{
    return dir.state == EntryState::Remote || dir.state == EntryState::Unchanged;
}

// One run of a download: the names in its messages and the delete list's
// code page (0: UTF-8).
struct Run {
    const wchar_t* name;
    unsigned codePage;
    std::wstring staging;
    std::string deleteList;
};

int32_t Fail(const Run& run, const wchar_t* format, const std::wstring& path = std::wstring())
{
    WriteLog(QELUPGR_LOG_ERROR, (std::wstring(run.name) + L": " + format).c_str(), path.c_str());
    return QELUPGR_ERR_DOWNLOAD;
}

// Steps shared by both downloads: a fresh staging folder with its system
// folders.
int32_t PrepareStaging(Run& run)
{
    const Config& config = State().config;
    run.staging = config.getDownloadPath() + L"update/";
    if (!MakeFolder(run.staging)) {
        if (errno != EEXIST)
            return Fail(run, L"Nepodařilo se vytvořit složku '%ls'", run.staging);
        if (!DeleteDirectory(run.staging, false))
            return Fail(run, L"Nepodařilo se smazat složku update");
        if (!MakeFolder(run.staging))
            return Fail(run, L"Nepodařilo se vytvořit složku '%ls'", run.staging);
    }
    if (!MakeFolder(run.staging + kSystem) || !MakeFolder(run.staging + kSystemCom))
        return Fail(run, L"Nepodařilo se vytvořit složku update\\_QEL_UPGRADE_SYSTEM");
    return QELUPGR_OK;
}

// One line of the delete list; false when the path cannot be one: a line
// end in it would split it, a character outside the code page blank it.
bool AddDeleteLine(Run& run, const std::wstring& path)
{
    if (path.find_first_of(L"\r\n") != std::wstring::npos)
        return false;
    std::optional<std::string> line = qelwin::WideToUtf8(path);
    if (line && run.codePage != 0)
        line = qelwin::Utf8ToCodePage(*line, run.codePage);
    if (!line)
        return false;
    run.deleteList += *line + "\r\n";
    return true;
}

int32_t DeleteLineFailed(const Run& run, const std::wstring& path)
{
    Fail(run, L"Nepodařilo se vytvořit soubor update\\._QEL_UPGRADE_delete");
    WriteLog(QELUPGR_LOG_ERROR, L"%ls: '%ls'", run.name, path.c_str());
    return QELUPGR_ERR_DOWNLOAD;
}

// The file walk: the files to fetch, and the files to delete named in the
// delete list, then the empty line.
int32_t WalkFiles(Run& run, const UpdateFileList& list, std::vector<DownloadItem>& items)
{
    for (const FileListEntry& file : list.files) {
        if (ToFetch(file)) {
            if (StagingPath(run.staging, file.location, file.path, false).empty())
                return Fail(run, L"Nepodařilo se vytvořit soubor %ls", file.path);
            items.emplace_back(file);
        } else if (ToDelete(file.state, file.location)) {
            if (SafeListPath(file.path, false).empty())
                return Fail(run, L"Nepodařilo se vytvořit soubor %ls", file.path);
            if (!AddDeleteLine(run, file.path))
                return DeleteLineFailed(run, file.path);
        }
    }
    run.deleteList += "\r\n";
    return QELUPGR_OK;
}

int32_t WalkFolders(Run& run, const UpdateFileList& list)
{
    for (const DirListEntry& dir : list.dirs) {
        if (ToCreate(dir)) {
            const std::wstring path = StagingPath(run.staging, dir.location, dir.path, true);
            if (path.empty() || (!MakeFolder(path) && errno != EEXIST))
                return Fail(run, L"Nepodařilo se vytvořit složku %ls", path.empty() ? dir.path : path);
        } else if (ToDelete(dir.state, dir.location)) {
            if (SafeListPath(dir.path, true).empty())
                return Fail(run, L"Nepodařilo se vytvořit složku %ls", dir.path);
            if (!AddDeleteLine(run, dir.path))
                return DeleteLineFailed(run, dir.path);
        }
    }
    return QELUPGR_OK;
}

int32_t WriteDeleteList(Run& run)
{
    const std::wstring path = run.staging + L"._QEL_UPGRADE_delete";
    if (!qelwin::ReplaceFileContent(Narrow(path), run.deleteList.data(), run.deleteList.size(), {}))
        return Fail(run, L"Nepodařilo se vytvořit soubor update\\._QEL_UPGRADE_delete");
    return QELUPGR_OK;
}

// Writes a fetched file and checks its digest; a file that does not match
// is removed again, so that no hand-over can pass it on.
int32_t StageFile(const Run& run, const DownloadItem& item)
{
    const std::wstring path = StagingPath(run.staging, item.location, item.path, false);
    const std::string narrow = Narrow(path);
    // Written whole before it takes the name: a failed write leaves nothing
    // there.
    qelwin::ReplacingFile file(narrow);
    if (!file.Open())
        return Fail(run, L"Nepodařilo se vytvořit soubor %ls", path);
    if (!file.Write(item.content, item.length) || !file.Commit())
        return Fail(run, L"Nepodařilo se zapsat do souboru %ls", path);
    if (Sha1Hash::init() != QELUPGR_OK) {
        ::unlink(narrow.c_str());
        return Fail(run, L"Nepodařilo se inicializovat objekt pro kontrolni hash souboru %ls", path);
    }
    Sha1Hash digest;
    if (digest.calcFromFile(path) != QELUPGR_OK) {
        ::unlink(narrow.c_str());
        return Fail(run, L"Nepodařilo se spocitat kontrolni hash souboru %ls", path);
    }
    if (digest != item.hash) {
        ::unlink(narrow.c_str());
        return Fail(run, L"Kontrolni hash souboru %ls neodpovida.", path);
    }
    Sha1Hash::close();
    return QELUPGR_OK;
}

// The steps both downloads begin with: arguments, a fresh staging folder
// and the file walk.
int32_t Begin(Run& run, const UpdateFileList* list, const wchar_t* noConfiguration, std::vector<DownloadItem>& items)
{
    if (!list) {
        WriteLog(QELUPGR_LOG_ERROR, (std::wstring(run.name) + L": Parametr pUpdateFileList nesmí být NULL").c_str());
        return QELUPGR_ERR_ARGUMENT;
    }
    if (!State().config.isLoaded()) {
        WriteLog(QELUPGR_LOG_ERROR, noConfiguration);
        return QELUPGR_ERR_NO_CONFIG;
    }
    if (int32_t result = PrepareStaging(run); result != QELUPGR_OK)
        return result;
    return WalkFiles(run, *list, items);
}

} // namespace

extern "C" int32_t QELUPGR_DownloadUpdates(const UpdateFileList* pUpdateFileList)
{
    Run run{L"QELUPGR_DownloadUpdates", 0, {}, {}};
    std::vector<DownloadItem> items;
    if (int32_t result = Begin(run, pUpdateFileList, L"QELUPGR_DownloadUpdate: Není načtena platná konfigurace.", items);
        result != QELUPGR_OK)
        return result;
    if (!items.empty()) {
        UpdateDownloader downloader(State().config, ProgressOf(QELUPGR_CB_BULK));
        if (int32_t result = downloader.GetZipFile(&items); result != QELUPGR_OK) {
            WriteDeleteList(run);
            return result;
        }
    }
    if (int32_t result = WalkFolders(run, *pUpdateFileList); result != QELUPGR_OK)
        return result;
    if (int32_t result = WriteDeleteList(run); result != QELUPGR_OK)
        return result;
    for (const DownloadItem& item : items)
        if (int32_t result = StageFile(run, item); result != QELUPGR_OK)
            return result;
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_DownloadUpdatesSingly(const UpdateFileList* pUpdateFileList, int32_t useZip)
{
    Run run{L"QELUPGR_DownloadUpdatesSingly", 852, {}, {}};
    std::vector<DownloadItem> items;
    if (int32_t result =
            Begin(run, pUpdateFileList, L"QELUPGR_DownloadUpdateSingly: Není načtena platná konfigurace.", items);
        result != QELUPGR_OK)
        return result;
    if (int32_t result = WalkFolders(run, *pUpdateFileList); result != QELUPGR_OK)
        return result;
    if (int32_t result = WriteDeleteList(run); result != QELUPGR_OK)
        return result;
    std::wstring current;
    UpdateDownloader downloader(State().config, ProgressOf(QELUPGR_CB_FILE, &current));
    for (DownloadItem& item : items) {
        current = item.path;
        if (useZip == 1) {
            std::vector<DownloadItem> one;
            one.push_back(std::move(item));
            if (int32_t result = downloader.GetZipFile(&one); result != QELUPGR_OK)
                return result;
            item = std::move(one.front());
        } else {
            unsigned char* content = nullptr;
            uint32_t length = 0;
            if (int32_t result = downloader.GetFile(&item, &content, &length); result != QELUPGR_OK)
                return result;
            item.setContent(content, length);
        }
        if (int32_t result = StageFile(run, item); result != QELUPGR_OK)
            return result;
    }
    return QELUPGR_OK;
}
