// The PDF engine's copy of the named logger over the host's table of twelve
// logging callbacks, with the engine's installation record. The engine's
// loggers carry their full names ("QelPDFCore.PDFDoc"); its root name stays
// empty unless the installation gives one.
#pragma once

#include <string>

namespace QelPDFCoreLib {

// The host's callback table; entries may be null (not offered). A yes/no
// answer is yes when its low byte is nonzero.
struct LogCallbacks {
    int (*Create)(const wchar_t* name, void** handle);
    void (*Release)(void* handle);
    int (*IsFatalEnabled)(void* handle);
    int (*IsErrorEnabled)(void* handle);
    int (*IsWarningEnabled)(void* handle);
    int (*IsInfoEnabled)(void* handle);
    int (*IsDebugEnabled)(void* handle);
    void (*WriteFatal)(void* handle, const wchar_t* text);
    void (*WriteError)(void* handle, const wchar_t* text);
    void (*WriteWarning)(void* handle, const wchar_t* text);
    void (*WriteInfo)(void* handle, const wchar_t* text);
    void (*WriteDebug)(void* handle, const wchar_t* text);
};

// Installation of the engine's logging domain. A null table clears it.
void SetLogCallbacks(const LogCallbacks* table);
void SetLogRootName(const wchar_t* name);
// Installs the table; a null or empty root name leaves the root name as it is.
bool InitializeLogging(const LogCallbacks* table, const wchar_t* rootName);

class Logger {
public:
    explicit Logger(const wchar_t* name);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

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

private:
    bool Ask(int (*check)(void*)) const;
    void Write(void (*writer)(void*, const wchar_t*), const wchar_t* text) const;

    void* m_pHandle = nullptr;
    LogCallbacks m_callbacks{};
};

} // namespace QelPDFCoreLib
