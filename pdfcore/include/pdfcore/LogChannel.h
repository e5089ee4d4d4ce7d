// A named log channel of the PDF engine: one owned logger plus level tests,
// fixed-level writes of wide and narrow text, writes by level number
// (1 debug, 2 info, 3 warning, 4 error, 5 fatal) and printf-style writes.
#pragma once

#include "pdfcore/Logger.h"

#include <memory>
#include <string>

namespace QelPDFCoreLib {

class LogChannel {
public:
    explicit LogChannel(const wchar_t* name);
    ~LogChannel();
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    bool IsDebugEnabled() const;
    bool IsInfoEnabled() const;
    bool IsErrorEnabled() const;

    void Debug(const std::wstring& text) const;
    void Debug(const wchar_t* text) const;
    void DebugA(const char* text) const;
    void Info(const std::wstring& text) const;
    void Info(const wchar_t* text) const;
    void InfoA(const char* text) const;
    void Warn(const wchar_t* text) const;
    void WarnA(const char* text) const;
    void Error(const std::wstring& text) const;
    void ErrorIfEnabled(const wchar_t* text) const;
    void ErrorA(const char* text) const;
    void Fatal(const wchar_t* text) const;
    void FatalA(const char* text) const;

    void Log(int level, const wchar_t* text) const;
    void Log(int level, const char* text) const;

    // Formats into 8192 characters (longer texts are cut to 8191) before the
    // level test; false only for a null format.
    bool LogF(int level, const wchar_t* format, ...) const;
    bool LogF(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    std::unique_ptr<Logger> m_pLogger;
};

} // namespace QelPDFCoreLib
