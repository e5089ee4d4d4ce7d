// The extension's log: named loggers of the extension's own domain (root
// "QelPennonExt") over the file writer's table, and the home, work and log
// paths that the start derives from the home folder.
#pragma once

#include <common/Logger.h>

#include <cstdint>
#include <string>

namespace QelPennonExt {

QelCrypt2Lib::LogDomain& ExtensionLogDomain();

// A logger of the domain; one made before the log was set up stays silent.
// Formatted lines are formatted into room for 6024 characters; a text that
// does not fit, or that cannot be formatted, is written as
// "Message too long.".
class NamedLogger {
public:
    explicit NamedLogger(const wchar_t* name);

    bool IsErrorEnabled() const { return m_logger.IsErrorEnabled(); }
    bool IsWarnEnabled() const { return m_logger.IsWarningEnabled(); }
    bool IsInfoEnabled() const { return m_logger.IsInfoEnabled(); }
    bool IsDebugEnabled() const { return m_logger.IsDebugEnabled(); }

    void Error(const wchar_t* text) const { m_logger.Error(text); }
    void Warn(const wchar_t* text) const { m_logger.Warning(text); }
    void Info(const wchar_t* text) const { m_logger.Info(text); }
    void Debug(const wchar_t* text) const { m_logger.Debug(text); }

    void ErrorF(const wchar_t* format, ...) const;
    void WarnF(const wchar_t* format, ...) const;
    void InfoF(const wchar_t* format, ...) const;
    void DebugF(const wchar_t* format, ...) const;

private:
    QelCrypt2Lib::Logger m_logger;
};

struct WorkFolders {
    std::string homeFolder;
    std::string workFolder;
    std::string logFile;
};

// The folders of the last start (empty before it).
WorkFolders CurrentWorkFolders();

// What an export that writes into the work folder answers before the first
// start: 0x87820006, as for the client signing library not loaded.
constexpr int32_t kNotStarted = static_cast<int32_t>(0x87820006);

// The work folder of the last start; before any start there is none, and
// the status kNotStarted is thrown (an empty path would be the root).
std::string StartedWorkFolder();

// The twelve entry points over the log file, also handed to the client
// signing library.
const QelCrypt2Lib::LogCallbacks& ExtensionLogCallbacks();

// Derives the folders from the home path, makes the work folder, cuts the
// log file and switches logging on; exception 108 when a path has no
// absolute form.
void InitExtensionLog(const std::string& homePath);

// The export frame's logger ("QelPennonExt" once the log is set up).
const NamedLogger& ExtensionLogger();

} // namespace QelPennonExt
