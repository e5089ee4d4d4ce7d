// The named logger of the signing libraries. The host hands each library one
// table of twelve C callbacks (UTF-16 texts); a library keeps it in its own
// LogDomain with its root name, and every logger takes a copy of the table
// when it is made. A logger made before the table was installed, or whose
// name the host refused, stays silent.
#pragma once

#include <mutex>
#include <string>

namespace QelCrypt2Lib {

// Any entry may be null (not offered). A yes/no answer is yes when its low
// byte is nonzero. Texts are NUL-terminated UTF-16.
struct LogCallbacks {
    int (*Create)(const char16_t* name, void** handle);
    void (*Release)(void* handle);
    int (*IsFatalEnabled)(void* handle);
    int (*IsErrorEnabled)(void* handle);
    int (*IsWarningEnabled)(void* handle);
    int (*IsInfoEnabled)(void* handle);
    int (*IsDebugEnabled)(void* handle);
    void (*WriteFatal)(void* handle, const char16_t* text);
    void (*WriteError)(void* handle, const char16_t* text);
    void (*WriteWarning)(void* handle, const char16_t* text);
    void (*WriteInfo)(void* handle, const char16_t* text);
    void (*WriteDebug)(void* handle, const char16_t* text);
};

// One library's installation: its copy of the table and its root name.
class LogDomain {
public:
    LogDomain() = default;
    LogDomain(const LogDomain&) = delete;
    LogDomain& operator=(const LogDomain&) = delete;

    // A null table clears all twelve entries.
    void SetLogCallbacks(const LogCallbacks* table);
    // A null or empty name clears the root name.
    void SetLogRootName(const wchar_t* name);

private:
    friend class Logger;
    std::mutex m_mutex;
    LogCallbacks m_callbacks{};
    std::wstring m_rootName;
};

class Logger {
public:
    // A silent logger without a name.
    Logger() = default;
    // A name beginning with "." is absolute; any other goes under the
    // domain's root name. A null, empty or "." name makes a silent logger.
    Logger(LogDomain& domain, const wchar_t* name);
    // A copy asks the host for a fresh logger of the same name.
    Logger(const Logger& other);
    Logger& operator=(const Logger& other);
    ~Logger();

    bool IsFatalEnabled() const;
    bool IsErrorEnabled() const;
    bool IsWarningEnabled() const;
    bool IsInfoEnabled() const;
    bool IsDebugEnabled() const;
    bool IsTraceEnabled() const { return false; }

    void Fatal(const wchar_t* text) const;
    void Error(const wchar_t* text) const;
    void Warning(const wchar_t* text) const;
    void Info(const wchar_t* text) const;
    void Debug(const wchar_t* text) const;

    // printf forms: a text of 1024 wide characters or more (terminator
    // included), an empty one or a failed format is written as
    // "Message too long.".
    void ErrorF(const wchar_t* format, ...) const;
    void WarningF(const wchar_t* format, ...) const;
    void InfoF(const wchar_t* format, ...) const;
    void DebugF(const wchar_t* format, ...) const;

    // The text, " openssl errors:\n" and OpenSSL's pending errors as one
    // error line; the error queue is emptied in every case.
    void ErrorWithOpenSslErrors(const char* text) const;

private:
    void Attach(LogDomain* domain, const wchar_t* name);
    void Detach();

    LogDomain* m_pDomain = nullptr;
    std::wstring m_wszName;
    bool m_bNamed = false;
    void* m_pHandle = nullptr;
    LogCallbacks m_callbacks{};
};

// Debug lines "Enter function F" now and "Exit function F" (with
// ", via exception" when an exception unwinds it) at the end of a scope.
class LogScope {
public:
    LogScope(const Logger& logger, const char* function);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    const Logger& m_logger;
    const char* m_function;
    int m_uncaught;
};

} // namespace QelCrypt2Lib
