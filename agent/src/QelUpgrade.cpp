#include "agent/QelUpgrade.h"
#include "agent/AgentText.h"
#include "agent/HostException.h"
#include "agent/LibraryFiles.h"

#include <platform/RegularFile.h>
#include <upgrade/UpdateFileList.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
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

} // namespace

QelUpgrade::QelUpgrade(uint32_t browserPid) : m_browserPid(browserPid), m_log(L"QelUpgrade") {}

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
    std::ofstream(path, std::ios::trunc) << text;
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
        std::ofstream(FileSystemPath(file), std::ios::trunc) << language;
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
