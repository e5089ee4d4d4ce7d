/*
 * Sets up the extension's log and holds the state that the other exports read: the folders of the
 * last start and the export frame's logger, both under one mutex. InitExtensionLog derives the
 * paths, points the file writer at the log, connects the domain and publishes the result last.
 * Readers get a copy of the folders, while the loggers all hang on the single domain.
 */
#include "ExtensionLog.h"

#include "ExtFiles.h"

#include <common/LogFileWriter.h>

#include <clocale>
#include <cstdarg>
#include <cwchar>
#include <memory>
#include <mutex>
#include <vector>

namespace QelPennonExt {
namespace {

constexpr size_t kFormatChars = 6024;

std::wstring Format(const wchar_t* format, va_list args)
{
    std::vector<wchar_t> buffer(kFormatChars);
    const int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    // vswprintf returns a negative number when the text does not fit, not the length it would
    // need, so the buffer cannot be grown from the result.
    if (n <= 0 || static_cast<size_t>(n) >= kFormatChars)
        return L"Message too long.";
    return std::wstring(buffer.data(), static_cast<size_t>(n));
}

struct LogState {
    // Guards both members below.
    std::mutex mutex;
    WorkFolders folders;
    std::unique_ptr<NamedLogger> logger;
};

LogState& State()
{
    static LogState* state = new LogState(); // outlives static loggers
    return *state;
}

} // namespace

QelCrypt2Lib::LogDomain& ExtensionLogDomain()
{
    // Never deleted, so loggers with static lifetime can still reach their domain while the
    // process exits.
    static QelCrypt2Lib::LogDomain* domain = new QelCrypt2Lib::LogDomain();
    return *domain;
}

NamedLogger::NamedLogger(const wchar_t* name) : m_logger(ExtensionLogDomain(), name) {}

// Variable arguments cannot be passed on as they are, so each method starts its own va_list. The
// text is formatted before the logger sees the level, which is why callers test the level first
// when their arguments are costly.
#define QEL_PENNONEXT_PRINTF(method, writer)                              \
    void NamedLogger::method(const wchar_t* format, ...) const            \
    {                                                                     \
        va_list args;                                                     \
        va_start(args, format);                                           \
        const std::wstring text = Format(format, args);                   \
        va_end(args);                                                     \
        m_logger.writer(text.c_str());                                    \
    }

QEL_PENNONEXT_PRINTF(ErrorF, Error)
QEL_PENNONEXT_PRINTF(WarnF, Warning)
QEL_PENNONEXT_PRINTF(InfoF, Info)
QEL_PENNONEXT_PRINTF(DebugF, Debug)

#undef QEL_PENNONEXT_PRINTF

WorkFolders CurrentWorkFolders()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().folders;
}

std::string StartedWorkFolder()
{
    const std::string folder = CurrentWorkFolders().workFolder;
    // Throws a plain integer, so a handler for OvkxException does not take it, but catch (...)
    // does.
    if (folder.empty())
        throw kNotStarted;
    return folder;
}

const QelCrypt2Lib::LogCallbacks& ExtensionLogCallbacks()
{
    return QelCrypt2Lib::LogFileCallbacks();
}

void InitExtensionLog(const std::string& homePath)
{
    // Three levels up from the home folder: /a/b/c/d leads to /a/tmp.
    const std::string workPath = PathAppend(homePath, "../../../tmp");
    CreateDirectories(workPath);
    WorkFolders folders;
    folders.homeFolder = FullPath(homePath);
    folders.workFolder = FullPath(workPath);
    const std::string home = folders.homeFolder;
    folders.logFile = ParentFolder(home) + "/qelpennonext.log";
    TrimLogFile(folders.logFile);
    QelCrypt2Lib::SetLogFile(folders.logFile);
    // Affects the whole process: it selects the codeset behind "char" and the decimal mark that
    // printf-style formatting uses.
    std::setlocale(LC_ALL, "");
    // The callbacks must be in place before the logger is made below, since a logger made earlier
    // stays silent.
    ExtensionLogDomain().SetLogCallbacks(&ExtensionLogCallbacks());
    ExtensionLogDomain().SetLogRootName(L"QelPennonExt");
    std::unique_ptr<NamedLogger> logger(new NamedLogger(L".QelPennonExt"));
    // Publishing comes last, so a step that throws above leaves the previous folders and logger in
    // the state.
    std::lock_guard<std::mutex> lock(State().mutex);
    State().folders = folders;
    State().logger = std::move(logger);
}

const NamedLogger& ExtensionLogger()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Gives callers a usable logger before the first start; InitExtensionLog replaces it.
    if (!State().logger)
        State().logger.reset(new NamedLogger(nullptr));
    return *State().logger;
}

} // namespace QelPennonExt
