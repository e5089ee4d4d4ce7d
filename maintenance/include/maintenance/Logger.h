// The maintenance program's log channels. Loggers write through the table of
// twelve callbacks installed by SetUpLogging; one made before that, or whose
// channel could not be created, stays silent. A name beginning with "." is
// absolute; any other goes under "QelMaintenance".
#pragma once

#include <common/Logger.h>

#include <string>

namespace QelMaintenance {

class Logger {
public:
    explicit Logger(const wchar_t* name);
    Logger(const Logger& other) = default;
    Logger& operator=(const Logger& other) = default;

    // Wide printf formats; a text of 1024 characters or more, an empty one
    // or a failed format is written as "Message too long.".
    void Error(const wchar_t* format, ...) const;
    void Warning(const wchar_t* format, ...) const;
    void Info(const wchar_t* format, ...) const;
    void Debug(const wchar_t* format, ...) const;

    // Fixed texts, not formatted.
    void WriteError(const std::wstring& text) const { m_logger.Error(text.c_str()); }
    void WriteInfo(const std::wstring& text) const { m_logger.Info(text.c_str()); }
    bool IsDebugEnabled() const { return m_logger.IsDebugEnabled(); }

private:
    QelCrypt2Lib::Logger m_logger;
};

// Installs a copy of the table (a null table clears it), the root name
// "QelMaintenance" and a new global logger on the channel "QelMaintenance".
void SetUpLogging(const QelCrypt2Lib::LogCallbacks* callbacks);

// The program's main channel; silent before SetUpLogging.
const Logger& GlobalLogger();

// "<ProgramData>/Qel Maintenance2/QelMaintenance2-<mode>.log"; the folder is
// created when missing (134 when it cannot be).
std::string GetLogFilePath(const std::wstring& mode);

// Points the shared file writer at the mode's log file, at DEBUG, and sets
// up logging over it.
void StartLogging(const std::wstring& mode);

} // namespace QelMaintenance
