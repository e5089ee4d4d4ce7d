#include "agent/QelUpgrade.h"
#include "agent/AgentText.h"
#include "agent/HostException.h"
#include "agent/LibraryFiles.h"
#include "agent/ProgressDialog.h"
#include "agent/Receiver.h"
#include "agent/WinRegistry.h"

#include <common/LoggedUrl.h>
#include <platform/RegularFile.h>
#include <platform/ReplacingFile.h>
#include <platform/UiLanguage.h>
#include <upgrade/UpdateFileList.h>
#include <upgrade/UpgradeApi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace QelREVOduroruVodu {

const wchar_t kBridgeLibraryFile[] = L"libQelPKIServiceActiveX.so";

namespace {

struct Dated {
    unsigned short year = 0, month = 0, day = 0;
    int count = 0;
};

Dated TodayDated()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Dated today;
    today.year = static_cast<unsigned short>(local.tm_year + 1900);
    today.month = static_cast<unsigned short>(local.tm_mon + 1);
    today.day = static_cast<unsigned short>(local.tm_mday);
    return today;
}

Dated ReadLine(const std::string& line)
{
    Dated read;
    std::sscanf(line.c_str(), "%04hu-%02hu-%02hu %d", &read.year, &read.month, &read.day, &read.count);
    return read;
}

// The file's first line, read without blocking on a FIFO put in its place;
// false when it cannot be opened as a regular file.
bool ReadFirstLine(const std::string& path, std::string& line)
{
    const int fd = qelwin::OpenRegularFile(path);
    if (fd < 0)
        return false;
    char buffer[256];
    ssize_t n;
    do {
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    line.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    line = line.substr(0, line.find_first_of("\r\n"));
    return true;
}

bool SameDay(const Dated& a, const Dated& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

struct Environment {
    const wchar_t* line;
    const char* addressSetting;
    const char* distroId;
};

Environment EnvironmentOf(int environment)
{
    switch (environment) {
    case NOUPGRADE: return {L"UpdatePending: environment - NOUPGRADE", nullptr, "default"};
    case TEST: return {L"UpdatePending: environment - TEST", "UpdateServiceTest", "default"};
    case DEVELOPMENT: return {L"UpdatePending: environment - DEVELOPMENT", "UpdateServiceDevelopment", "default"};
    case TESSRO: return {L"UpdatePending: environment - TESSRO", "UpdateServiceProduction", "tessro"};
    case VARNOK: return {L"UpdatePending: environment - VARNOK", "UpdateServiceProduction", "varnok"};
    default: return {L"UpdatePending: environment - PRODUCT", "UpdateServiceProduction", "default"};
    }
}

// Czech 0, Slovak 1, any other language 2.
Jazyk UpgradeLanguage()
{
    switch (qelwin::UserDefaultUILanguage()) {
    case 0x405: return JazykCesky;
    case 0x41B: return JazykSlovensky;
    default: return JazykAnglicky;
    }
}

std::wstring FetchLibraryLog()
{
    std::wstring log;
    QELUPGR_GetLog(&log, 1);
    return log;
}

std::wstring ServerError()
{
    const wchar_t* text = nullptr;
    QELUPGR_GetLastServerError(&text);
    return text != nullptr ? text : L"";
}

int32_t UpgradeProgressCallback(int32_t, int32_t total, int32_t done, const wchar_t*)
{
    ProgressDialog& dialog = TheProgressDialog();
    if (dialog.IsReady() && total > 0)
        dialog.SetPosition(static_cast<int>(static_cast<int64_t>(done) * 100 / total));
    return 0;
}

// Closes the upgrade library once, at the latest when the check ends.
class LibraryUse {
public:
    ~LibraryUse() { Close(); }
    void Close()
    {
        if (m_open)
            QELUPGR_Close();
        m_open = false;
    }

private:
    bool m_open = true;
};

// Ends the progress window and its thread, at the latest when the check ends.
class DialogUse {
public:
    ~DialogUse() { End(); }
    void End()
    {
        if (!m_running)
            return;
        m_running = false;
        TheProgressDialog().Close();
        TheProgressDialog().WaitEnd();
    }

private:
    bool m_running = true;
};

const unsigned kDialogReadyLimitMs = 10000;

} // namespace

QelUpgrade::QelUpgrade(uint32_t browserPid) : m_browserPid(browserPid), m_log(L"QelUpgrade") {}

void QelUpgrade::LogLibraryLog(int level, const std::wstring& log) const
{
    const std::wstring dashes(29, L'-');
    const std::wstring text =
        L"UpdatePending: log from the upgrade library: \n" + dashes + L"\n" + log + L"\n" + dashes;
    switch (level) {
    case 0: m_log.Error(text); break;
    case 1: m_log.Warn(text); break;
    default: m_log.Info(text); break;
    }
}

int QelUpgrade::UpdatePending(const std::wstring& programFolder)
{
    m_log.Debug(L"UpdatePending: start");
    const Environment environment = EnvironmentOf(GetHostEnvironment());
    const std::string address =
        environment.addressSetting != nullptr ? WinRegistry::getSecurityString(environment.addressSetting) : "";
    // The library refuses a configuration without an address: without one
    // there is nothing to ask, which is no failure of the start, and the
    // update folder is not needed either.
    if (address.empty() || address == "noupgrade") {
        m_log.Info(environment.line);
        m_log.Info(L"UpdatePending: no update service address, the update check is skipped");
        return 0;
    }
    if (IsLooping()) {
        m_log.Warn(L"UpdatePending: upgrade is deadlocked.");
        return 0;
    }
    if (QELUPGR_SetLogLevel(3) != 0)
        throw HostException(10062, "Error when setting log level.");
    std::wstring root;
    if (const int code = GetUserDataRootPath(root))
        throw HostException(code, "UpdatePending: Unable to get user data root path folder");
    const std::wstring updateFolder = root + L"/Qel REVOduroruVodu/Update/";
    if (const int code = CreateDirectoryTree(root, L"/Qel REVOduroruVodu/Update/"))
        throw HostException(code, "UpdatePending: error when creating folder: " + WideToUtf8(updateFolder));

    m_log.Info(environment.line);
    m_log.InfoF(L"UpdatePending: host environment registry string: '%ls'",
                qelstd::LoggedUrl(Utf8ToWide(address.c_str())).c_str());

    const Jazyk language = UpgradeLanguage();
    Config config;
    config.setLang(language);
    config.setAddress(address);
    config.setAgentName(L"QEL_UPGRADE");
    config.setClientApp("Qel REVOduroruVodu");
    config.setDistroID(environment.distroId);
    m_log.InfoF(L"UpdatePending: host distribution ID is: '%ls'", Utf8ToWide(environment.distroId).c_str());
    config.setProgramPath(programFolder);
    config.setDownloadPath(updateFolder);
    config.setDllPath(programFolder);
    config.setRelaxNGPath(WideToUtf8(programFolder) + "RelaxNG");
    config.setLogFilename(updateFolder + L"Upgradelog.txt");
    config.setRunAsAdmin(0);
    config.setVersion({2, 0, 7, 0});
    if (QELUPGR_LoadConfiguration(config) != 0) {
        LogLibraryLog(0, FetchLibraryLog());
        throw HostException(10063, "UpdatePending: unable to load configuration to the upgrade library");
    }
    if (QELUPGR_Init(1) != 0) {
        LogLibraryLog(0, FetchLibraryLog());
        throw HostException(10064, "UpdatePending: unable to init upgrade library");
    }
    LibraryUse library;
    if (QELUPGR_SetCallback(&UpgradeProgressCallback) != 0) {
        const std::wstring log = FetchLibraryLog();
        library.Close();
        LogLibraryLog(0, log);
        throw HostException(10065, "UpdatePending: unable to set upgrade callback to the upgrade library");
    }

    UpdateFileList list;
    std::vector<uint32_t> remote;
    int32_t needed = 0;
    const int32_t checked = QELUPGR_CheckUpdates(&list, &remote, &needed);
    if (checked == QELUPGR_ERR_REPO_UPDATE) {
        m_log.Warn(L"UpdatePending: Repository server is just upgrading the package. Try later.");
        return 0;
    }
    if (checked != 0) {
        const std::wstring error = ServerError();
        const std::wstring log = FetchLibraryLog();
        m_log.WarnF(L"UpdatePending: error %i when checking updates. Error message: %ls", checked, error.c_str());
        LogLibraryLog(1, log);
        return 0;
    }
    remote.resize(std::max<size_t>(remote.size(), 4), 0);
    m_log.DebugF(L"UpdatePending: remote version of update: %i.%i.%i.%i", remote[0], remote[1], remote[2], remote[3]);
    if (needed == 0)
        return 0;

    m_log.Debug(L"UpdatePending: incrementing count of attempts in UpgradeLoopingCheck.txt file");
    UpgradeLoopIncrement();
    const bool bridge = IsAxOnUpdateFileList(list);
    m_log.DebugF(L"UpdatePending: Internet Explorer process ID is: %lu", static_cast<unsigned long>(m_browserPid));
    const bool waitForBrowser = bridge && m_browserPid != 0;
    if (waitForBrowser) {
        m_log.Debug(L"UpdatePending: sending message about the start of upgrade which includes upgrade of ActiveX dll");
        SendUpgradingAxDirective();
    } else {
        m_log.Debug(L"UpdatePending: sending message about the start of upgrade");
        SendUpgradingDirective();
    }

    m_log.Debug(L"UpdatePending: initializing progress dialog");
    ProgressDialog& dialog = TheProgressDialog();
    if (!dialog.Start()) {
        m_log.Warn(L"UpdatePending: unable to start the progress dialog");
        FetchLibraryLog();
        return 0;
    }
    DialogUse shown;
    // A window that never shows gives the update up as one that cannot start.
    if (!dialog.WaitReady(std::chrono::milliseconds(kDialogReadyLimitMs))) {
        m_log.Warn(L"UpdatePending: the progress dialog did not become ready");
        FetchLibraryLog();
        return 0;
    }
    m_log.Debug(L"UpdatePending: progress dialog is ready");
    dialog.ResetProgressRange();
    dialog.SetCaption(L"Qel REVOduroruVodu upgrade");
    dialog.SetDownloadingText();

    m_log.Info(L"UpdatePending: downloading files...");
    const int32_t downloaded = QELUPGR_DownloadUpdates(&list);
    shown.End();
    if (downloaded == QELUPGR_ERR_REPO_UPDATE) {
        m_log.Warn(L"UpdatePending: Repository server is just upgrading the package. Try later.");
        return 0;
    }
    if (downloaded != 0) {
        const std::wstring error = ServerError();
        const std::wstring log = FetchLibraryLog();
        library.Close();
        m_log.ErrorF(L"UpdatePending: error %i when checking updates. Error message: %ls", downloaded, error.c_str());
        LogLibraryLog(0, log);
        throw HostException(10067, "UpdatePending: Error when downloading files from the server");
    }

    const int32_t handed = QELUPGR_DoUpdateUsingIM(0);
    if (handed != QELUPGR_TERMINATE_APP) {
        const std::wstring log = FetchLibraryLog();
        const std::wstring error = ServerError();
        library.Close();
        m_log.ErrorF(L"UpdatePending: error %i when checking updates. Error message: %ls", handed, error.c_str());
        LogLibraryLog(0, log);
        throw HostException(10068, "Unidentified upgrade error. Please see host's log file.");
    }
    m_log.Info(L"UpdatePending: do upgrade using QelMaintenance");
    if (waitForBrowser) {
        SaveRunIEFile(static_cast<uint16_t>(language));
        if (!WaitForIETermination()) {
            m_log.Info(L"UpdatePending: user didn't close the IE. Terminating upgrade.");
            return 0;
        }
        m_log.Info(L"UpdatePending: user closed the IE. Upgrade is going on.");
    } else {
        DeleteRunIEFile();
    }
    return 1;
}

std::wstring QelUpgrade::UpdateFile(const wchar_t* name, const char* caller) const
{
    std::wstring root;
    if (GetUserDataRootPath(root, L"/Qel REVOduroruVodu/Update/"))
        throw HostException(10036, std::string(caller) + ": Unable to get user data root path");
    return root + name;
}

bool QelUpgrade::IsLooping() const
{
    m_log.Debug(L"IsLooping: checking upgrade loop");
    const std::wstring file = UpdateFile(L"UpgradeLoopingCheck.txt", "UpdatePending");
    m_log.DebugF(L"IsLooping: loop checking from the file '%ls'", file.c_str());
    std::string line;
    if (!ReadFirstLine(FileSystemPath(file), line)) {
        m_log.InfoF(L"IsLooping: unable to open file '%ls'", file.c_str());
        return false;
    }
    m_log.InfoF(L"IsLooping: line read from UpgradeLoopingCheck.txt: %ls", Utf8ToWide(line.c_str()).c_str());
    const Dated read = ReadLine(line);
    if (SameDay(read, TodayDated()) && read.count >= 2) {
        m_log.InfoF(L"IsLooping: upgrade is looped. %i-th attempt", read.count);
        return true;
    }
    m_log.Info(L"IsLooping: upgrade is not looped.");
    return false;
}

void QelUpgrade::UpgradeLoopIncrement() const
{
    m_log.Debug(L"UpgradeLoopIncrement: start");
    const std::wstring file = UpdateFile(L"UpgradeLoopingCheck.txt", "UpdatePending");
    m_log.DebugF(L"UpgradeLoopIncrement: loop checking from the file '%ls'", file.c_str());
    const std::string path = FileSystemPath(file);
    std::string line;
    if (!ReadFirstLine(path, line)) {
        m_log.Warn(L"UpgradeLoopIncrement: cannot open the file");
        return;
    }
    const Dated today = TodayDated();
    int count = 1;
    if (!line.empty()) {
        const Dated read = ReadLine(line);
        if (SameDay(read, today))
            count = read.count + 1;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04hu-%02hu-%02hu %d", today.year, today.month, today.day, count);
    // Written whole or not at all, as a file opened for writing would be.
    qelwin::ReplaceFileContent(path, text, std::strlen(text), qelwin::ReplaceOptions::OfOpenedFile());
    m_log.InfoF(L"UpgradeLoopIncrement: line written to file '%ls'", Utf8ToWide(text).c_str());
}

bool QelUpgrade::IsAxOnUpdateFileList(const UpdateFileList& list) const
{
    m_log.Debug(L"IsAxOnUpdateFileList: start");
    for (const FileListEntry& entry : list.files) {
        if (entry.path != kBridgeLibraryFile)
            continue;
        m_log.InfoF(L"IsAxOnUpdateFileList: ActiveX componenet library '%ls' is on the upgrade list with state %i",
                    entry.path.c_str(), static_cast<int>(entry.state));
        return entry.state != EntryState::Unchanged && entry.state != EntryState::DontTouch;
    }
    return false;
}

void QelUpgrade::SaveRunIEFile(uint16_t language) const
{
    m_log.DebugF(L"SaveRunIEFile: saving file which indicates that IE should be restarted after upgrade. Language: %hu",
                 language);
    const std::wstring file = UpdateFile(L"runIE.txt", "SaveRunIEFile");
    m_log.DebugF(L"SaveRunIEFile: creating file '%ls'", file.c_str());
    try {
        // A file that cannot be written is not reported.
        const std::string text = std::to_string(language);
        qelwin::ReplaceFileContent(FileSystemPath(file), text.data(), text.size(),
                                   qelwin::ReplaceOptions::OfOpenedFile());
    } catch (...) {
        throw HostException(10003, "SaveRunIEFile: Unable to create file ");
    }
}

void QelUpgrade::DeleteRunIEFile() const
{
    m_log.Debug(L"DeleteRunIEFile: detecting file which indicates that IE should be restarted after upgrade. If "
                L"present");
    const std::wstring file = UpdateFile(L"runIE.txt", "DeleteRunIEFile");
    m_log.DebugF(L"DeleteRunIEFile: checking file '%ls' exists", file.c_str());
    const std::string path = FileSystemPath(file);
    if (!std::ifstream(path)) {
        m_log.InfoF(L"DeleteRunIEFile: file %ls does not exit", file.c_str());
        return;
    }
    if (std::remove(path.c_str()) != 0)
        throw HostException(10003, "DeleteRunIEFile: Unable to delete file " + path);
    m_log.InfoF(L"DeleteRunIEFile: file %ls successfully deleted", file.c_str());
}

bool QelUpgrade::WaitForIETermination(unsigned seconds) const
{
    m_log.InfoF(L"WaitForIETermination: waiting for termination of IE process of PID: %lu with %u seconds timeout.",
                static_cast<unsigned long>(m_browserPid), seconds);
    const int process = m_browserPid == 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, m_browserPid, 0));
    if (process < 0) {
        m_log.Info(L"WaitForIETermination: process could not be oped. Probably already closed");
        return true;
    }
    pollfd watch{process, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, static_cast<int>(seconds * 1000));
    } while (ready < 0 && errno == EINTR);
    m_log.InfoF(L"WaitForIETermination: Return value of WaitForSingleObject == %lu",
                static_cast<unsigned long>(ready == 0 ? 258 : 0));
    ::close(process);
    return ready != 0;
}

} // namespace QelREVOduroruVodu
