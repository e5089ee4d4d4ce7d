#include "upgrade/UpgradeApi.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <platform/DetachedProcess.h>
#include <platform/ReplacingFile.h>
#include <platform/TextConv.h>

#include "UpgradeState.h"
#include "upgrade/UpgradeLog.h"
#include "upgrade/UpgradeSettings.h"

namespace fs = std::filesystem;

namespace {

const char* const kHelperName = "Plovex.exe";
constexpr size_t kMaxSourcePath = 258;
constexpr size_t kMaxHelperBytes = 256u * 1024u * 1024u;

std::string Narrow(const std::wstring& path)
{
    return qelwin::WideToUtf8Lossy(path);
}

std::wstring Wide(const std::string& path)
{
    return qelwin::Utf8ToWideLossy(path);
}

std::wstring WithSlash(std::wstring path)
{
    if (path.empty() || path.back() != L'/')
        path += L'/';
    return path;
}

// A fresh owner-only folder: an existing one is removed first.
enum class Fresh { Made, NotDeleted, NotMade };
Fresh MakeFreshFolder(const std::wstring& folder)
{
    const std::string path = Narrow(folder);
    if (::mkdir(path.c_str(), 0700) != 0) {
        if (errno != EEXIST)
            return Fresh::NotMade;
        if (!DeleteDirectory(folder, false))
            return Fresh::NotDeleted;
        if (::mkdir(path.c_str(), 0700) != 0)
            return Fresh::NotMade;
    }
    ::chmod(path.c_str(), 0700);
    return Fresh::Made;
}

// MakeFreshFolder with the backup's messages naming `name`; `code` on failure.
int32_t MakeWorkFolder(const std::wstring& folder, const wchar_t* name, int32_t code)
{
    switch (MakeFreshFolder(folder)) {
    case Fresh::NotDeleted:
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_DoUpdate: Nepodařilo se smazat složku %ls", name);
        return code;
    case Fresh::NotMade:
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_DowUpdate: Nepodařilo se vytvořit složku %ls", name);
        return code;
    case Fresh::Made:
        break;
    }
    return QELUPGR_OK;
}

bool SameContent(const std::wstring& a, const std::wstring& b)
{
    Sha1Hash first, second;
    return first.calcFromFile(a) == QELUPGR_OK && second.calcFromFile(b) == QELUPGR_OK && first == second;
}

// Copies the update helper's program file into the bin folder, owner-only.
// 0, or the failing step's message (logged by the caller).
const wchar_t* ExtractHelper(const std::wstring& bin, int& error)
{
    const std::string source = UpgradeSetting("UpdateHelper");
    if (source.empty()) {
        error = ENOENT;
        return L"QELUPGR_DoUpdate: Nepodařilo se LoadLibrary. Err=%d";
    }
    // Without blocking: a pipe or a device at that path must not hold the
    // backup up; only a regular file passes the check below.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        error = errno;
        return L"QELUPGR_DoUpdate: Nepodařilo se najít resource. Err=%d";
    }
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<unsigned long long>(info.st_size) > kMaxHelperBytes) {
        error = errno;
        ::close(in);
        return L"QELUPGR_DoUpdate: Nepodařilo se získat velikost dat z resource. Err=%d";
    }
    std::vector<char> bytes(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(in, bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            error = n < 0 ? errno : EIO;
            ::close(in);
            return L"QELUPGR_DoUpdate: Nepodařilo se načíst resource. Err=%d";
        }
        got += static_cast<size_t>(n);
    }
    ::close(in);
    const std::string target = Narrow(bin + Wide(kHelperName));
    // Written whole beside the old copy, which stays until the new one is in.
    qelwin::ReplaceOptions options;
    options.mode = 0700;
    if (!qelwin::ReplaceFileContent(target, bytes.data(), bytes.size(), options)) {
        error = errno;
        return L"QELUPGR_DoUpdate: Nepodařilo se získat data z resource. Err=%d";
    }
    return nullptr;
}

int32_t StartHelper()
{
    const Config& config = State().config;
    const std::string bin = Narrow(config.getDownloadPath()) + "bin/";
    std::vector<std::string> argv;
    if (config.getRunAsAdmin()) {
        const std::string elevation = UpgradeSetting("ElevationCommand");
        if (elevation.empty()) {
            WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_DoUpdate: Chyba pro spousteni aktualizačního procesu");
            return QELUPGR_ERR_START;
        }
        argv.push_back(elevation);
    }
    argv.push_back(bin + kHelperName);
    argv.push_back("RunUpdate");
    if (config.getRunAsAdmin())
        argv.push_back("-admin");
    argv.insert(argv.end(), {"-pp", Narrow(config.getProgramPath()), "-dp", Narrow(config.getDownloadPath()),
                             "-lang", std::to_string(static_cast<int>(config.getLang())), "-pid",
                             std::to_string(::getpid())});
    if (!config.getLogFilename().empty())
        argv.insert(argv.end(), {"-log", Narrow(config.getLogFilename())});
    if (!config.getExecuteFilename().empty())
        argv.insert(argv.end(), {"-exec", Narrow(config.getExecuteFilename())});
    if (!qelwin::StartDetachedProcess(argv, bin)) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_DoUpdate: Chyba pro spousteni aktualizačního procesu");
        return QELUPGR_ERR_START;
    }
    return QELUPGR_TERMINATE_APP;
}

} // namespace

bool DeleteDirectory(const std::wstring& folder, bool)
{
    std::wstring from = folder;
    if (!from.empty() && from.back() == L'/')
        from.pop_back();
    WriteLog(QELUPGR_LOG_DEBUG, L"DeleteDirectory: pszFrom = %ls", from.c_str());
    std::error_code error;
    // remove_all removes symbolic links themselves, never what they point at.
    fs::remove_all(fs::path(Narrow(from)), error);
    if (error) {
        WriteLog(QELUPGR_LOG_ERROR, L"SHFileOperation returns %d", error.value());
        return false;
    }
    return true;
}

bool CopyDir(const std::wstring& source, const std::wstring& target)
{
    WriteLog(QELUPGR_LOG_DEBUG, L"CopyDir: Source %ls, Destination %ls", source.c_str(), target.c_str());
    if (source.size() >= kMaxSourcePath)
        return false;
    const std::wstring from = WithSlash(source);
    const std::wstring to = WithSlash(target);
    std::error_code error;
    fs::directory_iterator it(fs::path(Narrow(from)), error);
    if (error)
        return false;
    bool result = true;
    for (const fs::directory_entry& entry : it) {
        const std::wstring name = Wide(entry.path().filename().string());
        const fs::file_status status = entry.symlink_status(error);
        if (error)
            return false;
        if (fs::is_directory(status)) {
            const std::wstring folder = to + name + L"/";
            if (::mkdir(Narrow(folder).c_str(), 0700) != 0 && errno != EEXIST)
                result = false;
            if (!CopyDir(from + name + L"/", folder))
                result = false;
            continue;
        }
        WriteLog(QELUPGR_LOG_DEBUG, L"Kopírování souboru %ls", (from + name).c_str());
        std::error_code copyError;
        if (fs::is_symlink(status)) {
            fs::remove(fs::path(Narrow(to + name)), copyError);
            fs::copy_symlink(entry.path(), fs::path(Narrow(to + name)), copyError);
        } else {
            fs::copy_file(entry.path(), fs::path(Narrow(to + name)), fs::copy_options::overwrite_existing,
                          copyError);
        }
        if (copyError && (fs::is_symlink(status) || !SameContent(from + name, to + name))) {
            WriteLog(QELUPGR_LOG_ERROR, L"Chyba pri kopirovani souboru");
            result = false;
        }
    }
    return result;
}

extern "C" int32_t QELUPGR_DoBackup(void)
{
    const Config& config = State().config;
    if (!config.isLoaded()) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_DoUpdate: Není načtena platná konfigurace.");
        return QELUPGR_ERR_NO_CONFIG;
    }
    const std::wstring backup = config.getDownloadPath() + L"backup/";
    if (int32_t result = MakeWorkFolder(backup, L"backup", QELUPGR_ERR_BACKUP); result != QELUPGR_OK)
        return result;
    if (!CopyDir(config.getProgramPath(), backup)) {
        WriteLog(QELUPGR_LOG_ERROR, L"QELUPGR_DoUpdate: Nepodařilo se provést zálohu aktuální verze");
        return QELUPGR_ERR_BACKUP;
    }
    const std::wstring bin = config.getDownloadPath() + L"bin/";
    if (int32_t result = MakeWorkFolder(bin, L"bin", QELUPGR_ERR_HELPER); result != QELUPGR_OK)
        return result;
    int error = 0;
    if (const wchar_t* failure = ExtractHelper(bin, error)) {
        WriteLog(QELUPGR_LOG_ERROR, failure, error);
        return QELUPGR_ERR_HELPER;
    }
    return QELUPGR_OK;
}

extern "C" int32_t QELUPGR_DoUpdate(void)
{
    if (int32_t result = QELUPGR_DoBackup(); result != QELUPGR_OK)
        return result;
    return StartHelper();
}

extern "C" int32_t QELUPGR_DoUpdateWithoutBackup(void)
{
    return StartHelper();
}
