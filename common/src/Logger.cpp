#include "common/Logger.h"
#include "common/OpenSslErrorText.h"

#include <platform/TextConv.h>

#include <cstdarg>
#include <cwchar>
#include <exception>

namespace QelCrypt2Lib {
namespace {

constexpr size_t kFormatChars = 1024;
const wchar_t kTooLong[] = L"Message too long.";

// UTF-16 of wide (UTF-32) text into `out`, which holds at least twice the
// text's length plus one; characters that are no code point become U+FFFD.
void ToUtf16(const wchar_t* text, char16_t* out)
{
    for (; *text != L'\0'; ++text) {
        uint32_t c = static_cast<uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(c);
        }
    }
    *out = u'\0';
}

std::u16string ToUtf16(const std::wstring& text)
{
    std::u16string out(text.size() * 2 + 1, u'\0');
    ToUtf16(text.c_str(), &out[0]);
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

bool Yes(int answer)
{
    return (answer & 0xFF) != 0;
}

using Writer = void (*)(void*, const char16_t*);

void WriteWide(void* handle, Writer writer, const wchar_t* text)
{
    if (handle == nullptr || writer == nullptr)
        return;
    writer(handle, ToUtf16(std::wstring(text ? text : L"")).c_str());
}

// Formats without touching the heap; "Message too long." when the text does
// not fit, the format fails or the text is empty.
void WriteFormatted(void* handle, Writer writer, const wchar_t* format, va_list args)
{
    if (handle == nullptr || writer == nullptr)
        return;
    wchar_t buffer[kFormatChars];
    const wchar_t* text = kTooLong;
    if (format != nullptr) {
        const int n = std::vswprintf(buffer, kFormatChars, format, args);
        if (n > 0 && static_cast<size_t>(n) < kFormatChars)
            text = buffer;
    }
    char16_t utf16[kFormatChars * 2];
    ToUtf16(text, utf16);
    writer(handle, utf16);
}

} // namespace

void LogDomain::SetLogCallbacks(const LogCallbacks* table)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks = table ? *table : LogCallbacks{};
}

void LogDomain::SetLogRootName(const wchar_t* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rootName = name ? name : L"";
}

Logger::Logger(LogDomain& domain, const wchar_t* name)
{
    Attach(&domain, name);
}

Logger::Logger(const Logger& other)
{
    Attach(other.m_pDomain, other.m_bNamed ? other.m_wszName.c_str() : nullptr);
}

Logger& Logger::operator=(const Logger& other)
{
    if (this != &other) {
        Detach();
        Attach(other.m_pDomain, other.m_bNamed ? other.m_wszName.c_str() : nullptr);
    }
    return *this;
}

Logger::~Logger()
{
    Detach();
}

void Logger::Attach(LogDomain* domain, const wchar_t* name)
{
    m_pDomain = domain;
    m_bNamed = name != nullptr;
    m_wszName = name ? name : L"";
    m_pHandle = nullptr;
    m_callbacks = LogCallbacks{};
    if (domain == nullptr)
        return;
    std::wstring rootName;
    {
        std::lock_guard<std::mutex> lock(domain->m_mutex);
        if (domain->m_callbacks.Create != nullptr) {
            m_callbacks = domain->m_callbacks;
            rootName = domain->m_rootName;
        }
    }
    if (m_callbacks.Create == nullptr || name == nullptr || m_wszName.empty() || m_wszName == L".")
        return;
    std::wstring fullName;
    if (m_wszName[0] == L'.')
        fullName = m_wszName.substr(1);
    else if (!rootName.empty())
        fullName = rootName + L"." + m_wszName;
    else
        fullName = m_wszName;
    void* handle = nullptr;
    if (Yes(m_callbacks.Create(ToUtf16(fullName).c_str(), &handle)))
        m_pHandle = handle;
}

void Logger::Detach()
{
    if (m_pHandle != nullptr && m_callbacks.Release != nullptr)
        m_callbacks.Release(m_pHandle);
    m_pHandle = nullptr;
}

bool Logger::IsFatalEnabled() const
{
    return m_pHandle && m_callbacks.IsFatalEnabled && Yes(m_callbacks.IsFatalEnabled(m_pHandle));
}

bool Logger::IsErrorEnabled() const
{
    return m_pHandle && m_callbacks.IsErrorEnabled && Yes(m_callbacks.IsErrorEnabled(m_pHandle));
}

bool Logger::IsWarningEnabled() const
{
    return m_pHandle && m_callbacks.IsWarningEnabled && Yes(m_callbacks.IsWarningEnabled(m_pHandle));
}

bool Logger::IsInfoEnabled() const
{
    return m_pHandle && m_callbacks.IsInfoEnabled && Yes(m_callbacks.IsInfoEnabled(m_pHandle));
}

bool Logger::IsDebugEnabled() const
{
    return m_pHandle && m_callbacks.IsDebugEnabled && Yes(m_callbacks.IsDebugEnabled(m_pHandle));
}

void Logger::Fatal(const wchar_t* text) const { WriteWide(m_pHandle, m_callbacks.WriteFatal, text); }
void Logger::Error(const wchar_t* text) const { WriteWide(m_pHandle, m_callbacks.WriteError, text); }
void Logger::Warning(const wchar_t* text) const { WriteWide(m_pHandle, m_callbacks.WriteWarning, text); }
void Logger::Info(const wchar_t* text) const { WriteWide(m_pHandle, m_callbacks.WriteInfo, text); }
void Logger::Debug(const wchar_t* text) const { WriteWide(m_pHandle, m_callbacks.WriteDebug, text); }

#define QEL_LOGGER_PRINTF(method, writer)                                   \
    void Logger::method(const wchar_t* format, ...) const                   \
    {                                                                       \
        if (m_pHandle == nullptr || m_callbacks.writer == nullptr)          \
            return;                                                         \
        va_list args;                                                       \
        va_start(args, format);                                             \
        WriteFormatted(m_pHandle, m_callbacks.writer, format, args);        \
        va_end(args);                                                       \
    }

QEL_LOGGER_PRINTF(ErrorF, WriteError)
QEL_LOGGER_PRINTF(WarningF, WriteWarning)
QEL_LOGGER_PRINTF(InfoF, WriteInfo)
QEL_LOGGER_PRINTF(DebugF, WriteDebug)

#undef QEL_LOGGER_PRINTF

void Logger::ErrorWithOpenSslErrors(const char* text) const
{
    const std::string line = GetOpenSslErrorText(text ? text : "");
    if (line.empty())
        return;
    const std::wstring wide = qelwin::Utf8ToWideLossy(line);
    if (!wide.empty())
        Error(wide.c_str());
}

LogScope::LogScope(const Logger& logger, const char* function)
    : m_logger(logger), m_function(function ? function : ""), m_uncaught(std::uncaught_exceptions())
{
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"Enter function %s", m_function);
}

LogScope::~LogScope()
{
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(std::uncaught_exceptions() > m_uncaught ? L"Exit function %s, via exception"
                                                                : L"Exit function %s",
                        m_function);
}

} // namespace QelCrypt2Lib
