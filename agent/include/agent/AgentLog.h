// The agent's named log channels: loggers of the agent's own domain (root
// "QelREVOduroruVodu") whose formatted lines keep the agent's cut rule.
#pragma once

#include <common/Logger.h>

#include <cstddef>
#include <string>

namespace QelREVOduroruVodu {

// A formatted line keeps fewer than 1024 characters of at most 4 bytes of
// UTF-8 each: no more bytes of a text can show in a line, and a text cut
// after them still makes its line too long, so that it gets its mark.
constexpr size_t kLineTextBytes = 4 * 1024 + 4;

QelCrypt2Lib::LogDomain& AgentLogDomain();

class LogChannel {
public:
    explicit LogChannel(const wchar_t* name);
    LogChannel(const LogChannel& other) = default;
    LogChannel& operator=(const LogChannel& other) = default;

    void Error(const std::wstring& text) const { m_logger.Error(text.c_str()); }
    void Warn(const std::wstring& text) const { m_logger.Warning(text.c_str()); }
    void Info(const std::wstring& text) const { m_logger.Info(text.c_str()); }
    void Debug(const std::wstring& text) const { m_logger.Debug(text.c_str()); }

    // A text of 1024 characters or more keeps its first 999 and
    // "...(message too long)"; at DEBUG its first 1000. Nothing is
    // formatted beyond room for 1024 characters.
    void ErrorF(const wchar_t* format, ...) const;
    void WarnF(const wchar_t* format, ...) const;
    void InfoF(const wchar_t* format, ...) const;
    void DebugF(const wchar_t* format, ...) const;

    bool IsErrorEnabled() const { return m_logger.IsErrorEnabled(); }
    bool IsInfoEnabled() const { return m_logger.IsInfoEnabled(); }
    bool IsDebugEnabled() const { return m_logger.IsDebugEnabled(); }

private:
    QelCrypt2Lib::Logger m_logger;
};

// The agent's main channel (".QelREVOduroruVodu" once logging started).
const LogChannel& MainChannel();
void ReleaseMainChannel();

// "<ProgramData>/Qel REVOduroruVodu/log.txt".
std::string AgentLogFilePath();

// Starts logging at construction: trims and sets the log file, installs the
// file writer into the agent's domain and makes the main channel.
class QelSignerNativeHost {
public:
    QelSignerNativeHost();
    QelSignerNativeHost(const QelSignerNativeHost&) = delete;
    QelSignerNativeHost& operator=(const QelSignerNativeHost&) = delete;
};

// UTF-8 to wide for log lines; invalid bytes become U+FFFD.
std::wstring W(const std::string& utf8);
// The same of no more than the first kLineTextBytes bytes: for texts of any
// length from outside in formatted lines.
std::wstring WLine(const std::string& utf8);

} // namespace QelREVOduroruVodu
