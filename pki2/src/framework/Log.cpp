/*
 * Keeps the installed logger and the level threshold, and hands out streams that gather one
 * message and write it on destruction. Make binds a stream to the logger only when the threshold
 * admits its level, and text sent to an unbound stream is dropped before any conversion. Until
 * InstallLogger and SetLevel have been called, nothing is written.
 */
#include "pki2/Log.h"

#include <platform/TextConv.h>

namespace QelPKI2Lib {

namespace {

// Plain globals with static initial values: nothing installed, level 0.
LoggerImpl* g_logger = nullptr;
int g_level = 0;

const wchar_t* const kPrefixes[] = {L"FATAL ERR: ", L"ERR: ", L"WARN: ", L"Info: ", L"Debug: "};

LogStream Make(int level)
{
    LogStream stream(g_level >= level ? g_logger : nullptr, level);
    // The prefix is picked by level - 1, so level must lie between 1 and 5: level 3 takes "WARN:
    // ".
    if (g_logger != nullptr && g_logger->WritesLevelPrefix())
        stream.AppendRaw(kPrefixes[level - 1]);
    return stream;
}

} // namespace

LogStream::LogStream(LoggerImpl* logger, int level) : m_logger(logger), m_level(level) {}

LogStream::LogStream(LogStream&& other) noexcept
    : m_logger(other.m_logger), m_level(other.m_level), m_stream(std::move(other.m_stream))
{
    // The source loses its logger, or its destructor would write the message a second time.
    other.m_logger = nullptr;
}

LogStream::~LogStream() noexcept(false)
{
    if (m_logger == nullptr)
        return;
    try {
        m_logger->Write(m_level, m_stream.str());
    } catch (...) {
    }
}

void LogStream::AppendRaw(const wchar_t* text)
{
    m_stream << text;
}

LogStream& LogStream::operator<<(const char* text)
{
    if (IsBound())
        m_stream << qelwin::Utf8ToWideLossy(text != nullptr ? text : "");
    return *this;
}

LogStream& LogStream::operator<<(const std::string& text)
{
    if (IsBound())
        m_stream << qelwin::Utf8ToWideLossy(text);
    return *this;
}

LogStream& LogStream::operator<<(const wchar_t* text)
{
    if (IsBound())
        m_stream << (text != nullptr ? text : L"");
    return *this;
}

LogStream& LogStream::operator<<(const std::wstring& text)
{
    if (IsBound())
        m_stream << text;
    return *this;
}

namespace Log {

LogStream Fatal() { return Make(LevelFatal); }
LogStream Error() { return Make(LevelError); }
LogStream Warning() { return Make(LevelWarning); }
LogStream Info() { return Make(LevelInfo); }
LogStream Debug() { return Make(LevelDebug); }

LogStream Dynamic(int level)
{
    // Make may only see levels that have a prefix; any other level is reported as an error and
    // gets an unbound stream.
    if (level >= LevelFatal && level <= LevelDebug)
        return Make(level);
    Error() << "Unexpected level in Log::Dynamic";
    return LogStream(nullptr, level);
}

std::unique_ptr<LoggerImpl::FuncScope> MakeFuncScope(const char* sourceFile, int line, const char* functionName,
                                                     int level)
{
    if (g_level < level || g_logger == nullptr)
        return nullptr;
    return std::unique_ptr<LoggerImpl::FuncScope>(g_logger->CreateFuncScope(sourceFile, line, functionName, level));
}

void InstallLogger(LoggerImpl* logger)
{
    // Takes ownership of the logger. Installing the same pointer again must not delete it, and
    // null uninstalls. Bound streams hold the raw pointer, so they must be gone before their
    // logger is replaced.
    LoggerImpl* previous = g_logger;
    g_logger = logger;
    if (previous != logger)
        delete previous;
}

LoggerImpl* InstalledLogger() { return g_logger; }
void SetLevel(int level) { g_level = level; }
int GetLevel() { return g_level; }

} // namespace Log
} // namespace QelPKI2Lib
