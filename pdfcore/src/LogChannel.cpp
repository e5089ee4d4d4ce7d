#include "pdfcore/LogChannel.h"

#include "pdfcore/TextConversions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace QelPDFCoreLib {
namespace {

constexpr size_t kFormatChars = 8192;

enum Level { LEVEL_DEBUG = 1, LEVEL_INFO, LEVEL_WARNING, LEVEL_ERROR, LEVEL_FATAL };

} // namespace

LogChannel::LogChannel(const wchar_t* name) : m_pLogger(new (std::nothrow) Logger(name)) {}

LogChannel::~LogChannel() = default;

bool LogChannel::IsDebugEnabled() const { return m_pLogger && m_pLogger->IsDebugEnabled(); }
bool LogChannel::IsInfoEnabled() const { return m_pLogger && m_pLogger->IsInfoEnabled(); }
bool LogChannel::IsErrorEnabled() const { return m_pLogger && m_pLogger->IsErrorEnabled(); }

void LogChannel::Debug(const std::wstring& text) const { Debug(text.c_str()); }

void LogChannel::Debug(const wchar_t* text) const
{
    if (IsDebugEnabled())
        m_pLogger->Debug(text);
}

void LogChannel::DebugA(const char* text) const
{
    if (IsDebugEnabled())
        m_pLogger->Debug(AnsiToWide(text).c_str());
}

void LogChannel::Info(const std::wstring& text) const { Info(text.c_str()); }

void LogChannel::Info(const wchar_t* text) const
{
    if (IsInfoEnabled())
        m_pLogger->Info(text);
}

void LogChannel::InfoA(const char* text) const
{
    if (IsInfoEnabled())
        m_pLogger->Info(AnsiToWide(text).c_str());
}

void LogChannel::Warn(const wchar_t* text) const
{
    if (m_pLogger && m_pLogger->IsWarningEnabled())
        m_pLogger->Warning(text);
}

void LogChannel::WarnA(const char* text) const
{
    if (m_pLogger && m_pLogger->IsWarningEnabled())
        m_pLogger->Warning(AnsiToWide(text).c_str());
}

void LogChannel::Error(const std::wstring& text) const { ErrorIfEnabled(text.c_str()); }

void LogChannel::ErrorIfEnabled(const wchar_t* text) const
{
    if (IsErrorEnabled())
        m_pLogger->Error(text);
}

void LogChannel::ErrorA(const char* text) const
{
    if (IsErrorEnabled())
        m_pLogger->Error(AnsiToWide(text).c_str());
}

void LogChannel::Fatal(const wchar_t* text) const
{
    if (m_pLogger && m_pLogger->IsFatalEnabled())
        m_pLogger->Fatal(text);
}

void LogChannel::FatalA(const char* text) const
{
    if (m_pLogger && m_pLogger->IsFatalEnabled())
        m_pLogger->Fatal(AnsiToWide(text).c_str());
}

void LogChannel::Log(int level, const wchar_t* text) const
{
    switch (level) {
    case LEVEL_DEBUG: Debug(text); break;
    case LEVEL_INFO: Info(text); break;
    case LEVEL_WARNING: Warn(text); break;
    case LEVEL_ERROR: ErrorIfEnabled(text); break;
    case LEVEL_FATAL: Fatal(text); break;
    default: break;
    }
}

void LogChannel::Log(int level, const char* text) const
{
    switch (level) {
    case LEVEL_DEBUG: DebugA(text); break;
    case LEVEL_INFO: InfoA(text); break;
    case LEVEL_WARNING: WarnA(text); break;
    case LEVEL_ERROR: ErrorA(text); break;
    case LEVEL_FATAL: FatalA(text); break;
    default: break;
    }
}

bool LogChannel::LogF(int level, const wchar_t* format, ...) const
{
    if (format == nullptr)
        return false;
    std::vector<wchar_t> buffer(kFormatChars + 1, L'\0');
    va_list args;
    va_start(args, format);
    if (std::vswprintf(buffer.data(), kFormatChars, format, args) < 0)
        buffer[kFormatChars - 1] = L'\0';
    va_end(args);
    buffer[kFormatChars] = L'\0';
    Log(level, buffer.data());
    return true;
}

bool LogChannel::LogF(int level, const char* format, ...) const
{
    if (format == nullptr)
        return false;
    std::vector<char> buffer(kFormatChars + 1, '\0');
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), kFormatChars, format, args);
    va_end(args);
    buffer[kFormatChars] = '\0';
    Log(level, buffer.data());
    return true;
}

} // namespace QelPDFCoreLib
