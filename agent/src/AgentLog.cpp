#include "agent/AgentLog.h"
#include "agent/HostFunctions.h"
#include "agent/HostException.h"

#include <common/LogFileWriter.h>
#include <platform/Folders.h>
#include <platform/TextConv.h>

#include <clocale>
#include <cstdarg>
#include <cwchar>
#include <memory>

namespace QelREVOduroruVodu {
namespace {

constexpr size_t kFormatChars = 1024;
// The log keeps its last bytes at start and while the agent runs.
constexpr size_t kLogKeepBytes = 50000;

// The text formatted into room for kFormatChars characters; `whole` tells
// whether it fitted.
std::wstring Format(const wchar_t* format, va_list args, bool& whole)
{
    wchar_t buffer[kFormatChars];
    buffer[0] = L'\0';
    const int n = std::vswprintf(buffer, kFormatChars, format, args);
    buffer[kFormatChars - 1] = L'\0';
    whole = n >= 0;
    return whole ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring(buffer);
}

std::wstring Cut(const std::wstring& text, bool whole, bool debug)
{
    if (whole && text.size() < kFormatChars)
        return text;
    if (debug)
        return text.substr(0, 1000);
    return text.substr(0, 999) + L"...(message too long)";
}

std::unique_ptr<LogChannel>& MainSlot()
{
    static std::unique_ptr<LogChannel> channel(new LogChannel(nullptr));
    return channel;
}

} // namespace

QelCrypt2Lib::LogDomain& AgentLogDomain()
{
    static QelCrypt2Lib::LogDomain* domain = new QelCrypt2Lib::LogDomain();
    return *domain;
}

LogChannel::LogChannel(const wchar_t* name) : m_logger(AgentLogDomain(), name) {}

#define QEL_AGENT_PRINTF(method, writer, debug)                           \
    void LogChannel::method(const wchar_t* format, ...) const             \
    {                                                                     \
        va_list args;                                                     \
        va_start(args, format);                                           \
        bool whole = false;                                               \
        const std::wstring text = Format(format, args, whole);            \
        va_end(args);                                                     \
        m_logger.writer(Cut(text, whole, debug).c_str());                 \
    }

QEL_AGENT_PRINTF(ErrorF, Error, false)
QEL_AGENT_PRINTF(WarnF, Warning, false)
QEL_AGENT_PRINTF(InfoF, Info, false)
QEL_AGENT_PRINTF(DebugF, Debug, true)

#undef QEL_AGENT_PRINTF

const LogChannel& MainChannel()
{
    if (!MainSlot())
        MainSlot().reset(new LogChannel(nullptr));
    return *MainSlot();
}

void ReleaseMainChannel()
{
    MainSlot().reset(new LogChannel(nullptr));
}

std::string AgentLogFilePath()
{
    const std::string folder = qelwin::ProgramDataFolder();
    if (folder.empty())
        throw HostException(10059);
    return folder + "/Qel REVOduroruVodu/log.txt";
}

QelSignerNativeHost::QelSignerNativeHost()
{
    const std::string path = AgentLogFilePath();
    QelCrypt2Lib::TrimLogFile(path, kLogKeepBytes);
    QelCrypt2Lib::SetLogFile(path);
    QelCrypt2Lib::SetLogFileTrim(kLogKeepBytes);
    std::setlocale(LC_ALL, "");
    AgentLogDomain().SetLogCallbacks(&QelCrypt2Lib::LogFileCallbacks());
    AgentLogDomain().SetLogRootName(L"QelREVOduroruVodu");
    MainSlot().reset(new LogChannel(L".QelREVOduroruVodu"));
    MainChannel().Info(L"===== QelSignerNativeHost() logging initialized =====\n");
    char version[100];
    int32_t size = sizeof version;
    if (GetNativeHostVersion(version, &size) == 0)
        MainChannel().InfoF(L"Host version: '%ls'", W(version).c_str());
}

std::wstring W(const std::string& utf8)
{
    return qelwin::Utf8ToWideLossy(utf8);
}

std::wstring WLine(const std::string& utf8)
{
    return W(utf8.size() <= kLineTextBytes ? utf8 : utf8.substr(0, kLineTextBytes));
}

} // namespace QelREVOduroruVodu
