// The library's leveled log streams and function trace scopes. Finished
// lines go to the installed LoggerImpl; until one is installed all of it is
// silent.
#pragma once

#include "pki2/Export.h"
#include "pki2/FunctionName.h"

#include <memory>
#include <sstream>
#include <string>

namespace QelPKI2Lib {

class LoggerImpl;

// One log line: text streamed into it is written when it is destroyed,
// when it is bound to a logger.
class QELPKI2_EXPORT LogStream {
public:
    LogStream(LoggerImpl* logger, int level);
    LogStream(LogStream&& other) noexcept;
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    // May be overridden by a stream that throws (never throws itself).
    virtual ~LogStream() noexcept(false);

    virtual bool IsBound() const { return m_logger != nullptr; }

    template <typename T>
    LogStream& operator<<(const T& value)
    {
        if (IsBound())
            m_stream << value;
        return *this;
    }
    LogStream& operator<<(const char* text);
    LogStream& operator<<(const std::string& text);
    LogStream& operator<<(const wchar_t* text);
    LogStream& operator<<(const std::wstring& text);

    int Level() const { return m_level; }
    // Text put in front of what callers stream, also into an unbound stream.
    void AppendRaw(const wchar_t* text);
    std::wstring Text() const { return m_stream.str(); }

protected:
    LoggerImpl* m_logger;
    int m_level;
    std::wostringstream m_stream;
};

class QELPKI2_EXPORT LoggerImpl {
public:
    class FuncScope {
    public:
        virtual ~FuncScope() = default;
    };

    virtual void Write(int level, const std::wstring& text) = 0;
    virtual FuncScope* CreateFuncScope(const char* sourceFile, int line, const char* functionName, int level) = 0;
    virtual ~LoggerImpl() = default;
    virtual bool WritesLevelPrefix() const = 0;
};

namespace Log {

enum Level { LevelFatal = 1, LevelError = 2, LevelWarning = 3, LevelInfo = 4, LevelDebug = 5 };

QELPKI2_EXPORT LogStream Fatal();
QELPKI2_EXPORT LogStream Error();
QELPKI2_EXPORT LogStream Warning();
QELPKI2_EXPORT LogStream Info();
QELPKI2_EXPORT LogStream Debug();
QELPKI2_EXPORT LogStream Dynamic(int level);
QELPKI2_EXPORT std::unique_ptr<LoggerImpl::FuncScope> MakeFuncScope(const char* sourceFile, int line,
                                                                    const char* functionName, int level);

// The process-wide logger (owned; a new one deletes the previous) and level.
QELPKI2_EXPORT void InstallLogger(LoggerImpl* logger);
QELPKI2_EXPORT LoggerImpl* InstalledLogger();
QELPKI2_EXPORT void SetLevel(int level);
QELPKI2_EXPORT int GetLevel();

} // namespace Log
} // namespace QelPKI2Lib

// A Debug trace scope under the enclosing function's qualified name.
#define QELPKI2_FUNC_SCOPE()                                                                                   \
    static const ::QelPKI2Lib::Log::FunctionName qelFuncName_(__PRETTY_FUNCTION__);                            \
    auto qelFuncScope_ =                                                                                       \
        ::QelPKI2Lib::Log::MakeFuncScope(__FILE__, __LINE__, qelFuncName_.c_str(), ::QelPKI2Lib::Log::LevelDebug)
