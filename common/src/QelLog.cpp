/*
 * Collects log text in short-lived stream objects and hands it to the current logger when they are
 * destroyed. A process-wide level and a shared logger decide at creation whether a stream or
 * function scope is live; a stream without a logger ignores what is written to it. Each live
 * object holds its own reference, so replacing the logger does not pull it away from records in
 * progress.
 */
#include "common/QelLog.h"

#include <atomic>
#include <exception>

#include "platform/TextConv.h"

namespace QelLog {
namespace {

std::atomic<uint8_t> g_processLevel{0};
std::shared_ptr<LoggerImpl> g_logger; // read and replaced with std::atomic_load/store

std::shared_ptr<LoggerImpl> CurrentLogger() { return std::atomic_load(&g_logger); }

} // namespace

LoggerImpl::FuncScope::FuncScope() : uncaughtAtStart_(std::uncaught_exceptions()) {}

LoggerImpl::FuncScope::~FuncScope() = default;

bool LoggerImpl::FuncScope::LeavingByException() const
{
    // Compares with the count at the start instead of zero: a scope opened in a destructor during
    // unwinding starts at 1 and, if it ends normally, still sees 1.
    return std::uncaught_exceptions() > uncaughtAtStart_;
}

LoggerImpl::~LoggerImpl() = default;

TextFuncScope::TextFuncScope(std::shared_ptr<LoggerImpl> logger, const char* file, int line,
                             const char* function, uint8_t level)
    : logger_(std::move(logger)), level_(level)
{
    // Null names become empty text, since a std::string must not be built from a null pointer.
    std::string name = function ? function : "";
    where_ = name + " entered at " + (file ? file : "") + ":" + std::to_string(line);
    if (logger_)
        logger_->Log(level_, "Enter function " + name + " at " + (file ? file : "") + ":" + std::to_string(line));
}

TextFuncScope::~TextFuncScope()
{
    if (!logger_)
        return;
    try {
        // Gives, for example, "Exit function Load entered at a.cpp:12, via exception".
        std::string text = "Exit function " + where_;
        if (LeavingByException())
            text += ", via exception";
        logger_->Log(level_, text);
    } catch (...) {
        // a destructor that runs during unwinding must not throw
    }
}

LogStream::LogStream(std::shared_ptr<LoggerImpl> logger, uint8_t level)
    : logger_(std::move(logger)), level_(level)
{
}

// The source loses its logger, so its destructor writes nothing and the record appears once.
LogStream::LogStream(LogStream&& other) noexcept
    : logger_(std::move(other.logger_)), level_(other.level_), text_(std::move(other.text_))
{
    other.logger_.reset();
}

// The whole text goes out as one record here, at the end of the full expression for a temporary
// stream.
LogStream::~LogStream()
{
    if (!logger_)
        return;
    try {
        logger_->Log(level_, text_);
    } catch (...) {
        // logging never throws out of a destructor
    }
    logger_.reset();
}

LogStream& LogStream::operator<<(const std::string& text)
{
    if (logger_)
        text_ += text;
    return *this;
}

LogStream& LogStream::operator<<(const char* text)
{
    if (logger_)
        text_ += text ? text : "(null)";
    return *this;
}

LogStream& LogStream::operator<<(char c)
{
    if (logger_)
        text_ += c;
    return *this;
}

LogStream& LogStream::operator<<(const std::wstring& text)
{
    if (logger_) {
        // Text that cannot be converted leaves a marker, and the rest of the record is kept.
        auto utf8 = qelwin::WideToUtf8(text);
        text_ += utf8 ? *utf8 : std::string("<conversion error>");
    }
    return *this;
}

LogStream& LogStream::operator<<(const wchar_t* text)
{
    if (logger_)
        *this << std::wstring(text ? text : L"(null)");
    return *this;
}

LogStream& LogStream::operator<<(const void* pointer)
{
    if (logger_) {
        std::ostringstream out;
        out << pointer;
        text_ += out.str();
    }
    return *this;
}

LogStream MakeLogStream(unsigned level)
{
    // A level out of range gives a silent stream, not an error.
    if (level < LevelFatal || level > LevelTrace)
        return LogStream(nullptr, LevelError);
    // Trace streams are silent whatever the process level is; MakeFuncScope has no such exception.
    if (level == LevelTrace || level > g_processLevel.load())
        return LogStream(nullptr, static_cast<uint8_t>(level));
    return LogStream(CurrentLogger(), static_cast<uint8_t>(level));
}

LogStream LogFatal() { return MakeLogStream(LevelFatal); }
LogStream LogError() { return MakeLogStream(LevelError); }
LogStream LogWarning() { return MakeLogStream(LevelWarning); }
LogStream LogInfo() { return MakeLogStream(LevelInfo); }
LogStream LogDebug() { return MakeLogStream(LevelDebug); }
LogStream LogTrace() { return MakeLogStream(LevelTrace); }

bool IsValidLevel(unsigned level, bool blanketLevelsValid)
{
    bool valid = blanketLevelsValid ? level <= LevelAll : (level >= LevelFatal && level <= LevelTrace);
    // LogError does not come back through this check, so reporting a bad level cannot recurse.
    if (!valid)
        LogError() << "Invalid LogLevel specified: " << level << ". blanketLevelsValid: "
                   << (blanketLevelsValid ? "true" : "false");
    return valid;
}

// A refused level leaves the previous one in force.
bool SetLogLevel(unsigned level, bool blanketLevelsValid)
{
    if (!IsValidLevel(level, blanketLevelsValid))
        return false;
    g_processLevel.store(static_cast<uint8_t>(level));
    return true;
}

uint8_t GetLogLevel() { return g_processLevel.load(); }

// Takes ownership of the pointer. The old logger is destroyed when the last stream or scope using
// it lets go; null turns output off.
void SetLogger(LoggerImpl* logger)
{
    std::shared_ptr<LoggerImpl> next(logger);
    std::atomic_store(&g_logger, std::move(next));
}

std::shared_ptr<LoggerImpl> GetLogger() { return CurrentLogger(); }

// Null means that nothing is to be traced, so callers must accept an empty result.
std::unique_ptr<LoggerImpl::FuncScope> MakeFuncScope(const char* file, int line, const char* function,
                                                     unsigned level)
{
    if (level < LevelFatal || level > LevelTrace || level > g_processLevel.load())
        return nullptr;
    // The local reference keeps the logger alive during the call, even if another thread replaces
    // it.
    std::shared_ptr<LoggerImpl> logger = CurrentLogger();
    if (!logger)
        return nullptr;
    return logger->CreateFuncScope(file, line, function, static_cast<uint8_t>(level));
}

} // namespace QelLog
