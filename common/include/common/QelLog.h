// The process logger front end: one logger implementation and one level per
// process; callers stream one line into a LogStream, which hands it to the
// logger when it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

namespace QelLog {

// 0 none, 1 fatal, 2 error, 3 warning, 4 info, 5 debug, 6 trace/secret, 7 all.
constexpr uint8_t LevelNone = 0;
constexpr uint8_t LevelFatal = 1;
constexpr uint8_t LevelError = 2;
constexpr uint8_t LevelWarning = 3;
constexpr uint8_t LevelInfo = 4;
constexpr uint8_t LevelDebug = 5;
constexpr uint8_t LevelTrace = 6;
constexpr uint8_t LevelAll = 7;

class LoggerImpl : public std::enable_shared_from_this<LoggerImpl> {
public:
    // Base of function scopes; remembers how many exceptions were in flight.
    class FuncScope {
    public:
        virtual ~FuncScope();

    protected:
        FuncScope();
        // True when more exceptions are in flight now than at construction.
        bool LeavingByException() const;

    private:
        int32_t uncaughtAtStart_;
    };

    // One finished line.
    virtual void Log(uint8_t level, const std::string& text) = 0;
    // Writes the enter line now and the exit line when destroyed; null when
    // no scope can be made.
    virtual std::unique_ptr<FuncScope> CreateFuncScope(const char* file, int line, const char* function,
                                                       uint8_t level) = 0;
    virtual ~LoggerImpl();
};

// The scope most loggers want: "Enter function F at file:line" now, and
// "Exit function F entered at file:line" (", via exception" when an
// exception unwinds it) at the end, both through the logger at `level`.
class TextFuncScope : public LoggerImpl::FuncScope {
public:
    TextFuncScope(std::shared_ptr<LoggerImpl> logger, const char* file, int line, const char* function,
                  uint8_t level);
    ~TextFuncScope() override;

private:
    std::shared_ptr<LoggerImpl> logger_;
    std::string where_;
    uint8_t level_;
};

class LogStream {
public:
    LogStream(std::shared_ptr<LoggerImpl> logger, uint8_t level);
    LogStream(LogStream&& other) noexcept;
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    LogStream& operator=(LogStream&&) = delete;
    // Hands the line to the logger when enabled.
    virtual ~LogStream();

    virtual bool IsEnabled() const { return static_cast<bool>(logger_); }
    uint8_t Level() const { return level_; }

    LogStream& operator<<(const std::string& text);
    LogStream& operator<<(const char* text);
    LogStream& operator<<(char c);
    // Wide text goes in as UTF-8; "<conversion error>" when it cannot.
    LogStream& operator<<(const std::wstring& text);
    LogStream& operator<<(const wchar_t* text);
    LogStream& operator<<(const void* pointer);

    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value>>
    LogStream& operator<<(T value)
    {
        if (logger_) {
            if constexpr (std::is_same<T, bool>::value) {
                text_ += value ? "1" : "0";
            } else if constexpr (std::is_integral<T>::value) {
                if constexpr (sizeof(T) == 1)
                    text_ += std::to_string(static_cast<int>(value));
                else
                    text_ += std::to_string(value);
            } else {
                std::ostringstream out;
                out << value;
                text_ += out.str();
            }
        }
        return *this;
    }

private:
    std::shared_ptr<LoggerImpl> logger_;
    uint8_t level_;
    std::string text_;
};

// A stream of `level`: disabled (level 2) for a level outside 1..6, always
// disabled for 6, disabled above the process level, else holding the
// current logger.
LogStream MakeLogStream(unsigned level);
LogStream LogFatal();
LogStream LogError();
LogStream LogWarning();
LogStream LogInfo();
LogStream LogDebug();
LogStream LogTrace();

// 0..7 with blanketLevelsValid, else 1..6; an invalid level is reported
// through LogError().
bool IsValidLevel(unsigned level, bool blanketLevelsValid);
// Sets the process level when it is valid (0..7 with the blanket flag).
bool SetLogLevel(unsigned level, bool blanketLevelsValid = true);
uint8_t GetLogLevel();
// Takes ownership; the previous logger lives on while streams hold it.
void SetLogger(LoggerImpl* logger);
std::shared_ptr<LoggerImpl> GetLogger();

std::unique_ptr<LoggerImpl::FuncScope> MakeFuncScope(const char* file, int line, const char* function,
                                                     unsigned level);

// Writes every line to one file that it keeps open. The prefix can hold the
// local time, "[pid:tid]" and the level name followed by ": ".
class LoggerImplExclusiveFile : public LoggerImpl {
public:
    enum Prefix : unsigned { PrefixTime = 1, PrefixIds = 2, PrefixLevel = 4, PrefixAll = 7 };

    explicit LoggerImplExclusiveFile(const char* path, unsigned prefix = PrefixAll);
    ~LoggerImplExclusiveFile() override;

    bool IsOpen() const { return file_ != nullptr; }
    void Log(uint8_t level, const std::string& text) override;
    std::unique_ptr<FuncScope> CreateFuncScope(const char* file, int line, const char* function,
                                               uint8_t level) override;

    // "None", "Fatal", ..., "All"; "Unknown" beyond 7.
    static const char* LevelName(uint8_t level);

private:
    std::mutex mutex_;
    std::FILE* file_;
    unsigned prefix_;
};

} // namespace QelLog
