#include "pdfcore/Logger.h"

#include <mutex>

namespace QelPDFCoreLib {
namespace {

struct LogDomain {
    std::mutex mutex;
    LogCallbacks callbacks{};
    std::wstring rootName;
};

LogDomain& Domain()
{
    static LogDomain domain;
    return domain;
}

} // namespace

void SetLogCallbacks(const LogCallbacks* table)
{
    LogDomain& domain = Domain();
    std::lock_guard<std::mutex> lock(domain.mutex);
    domain.callbacks = table ? *table : LogCallbacks{};
}

void SetLogRootName(const wchar_t* name)
{
    LogDomain& domain = Domain();
    std::lock_guard<std::mutex> lock(domain.mutex);
    domain.rootName = name ? name : L"";
}

bool InitializeLogging(const LogCallbacks* table, const wchar_t* rootName)
{
    SetLogCallbacks(table);
    if (rootName != nullptr && rootName[0] != L'\0')
        SetLogRootName(rootName);
    return true;
}

Logger::Logger(const wchar_t* name)
{
    std::wstring rootName;
    {
        LogDomain& domain = Domain();
        std::lock_guard<std::mutex> lock(domain.mutex);
        if (domain.callbacks.Create != nullptr) {
            m_callbacks = domain.callbacks;
            rootName = domain.rootName;
        }
    }
    if (m_callbacks.Create == nullptr || name == nullptr)
        return;
    std::wstring given(name);
    if (given.empty() || given == L".")
        return;
    std::wstring fullName;
    if (given[0] == L'.')
        fullName = given.substr(1);
    else if (!rootName.empty())
        fullName = rootName + L"." + given;
    else
        fullName = given;
    void* handle = nullptr;
    if ((m_callbacks.Create(fullName.c_str(), &handle) & 0xFF) != 0)
        m_pHandle = handle;
}

Logger::~Logger()
{
    if (m_pHandle != nullptr && m_callbacks.Release != nullptr)
        m_callbacks.Release(m_pHandle);
}

bool Logger::Ask(int (*check)(void*)) const
{
    return m_pHandle != nullptr && check != nullptr && (check(m_pHandle) & 0xFF) != 0;
}

void Logger::Write(void (*writer)(void*, const wchar_t*), const wchar_t* text) const
{
    if (m_pHandle != nullptr && writer != nullptr)
        writer(m_pHandle, text ? text : L"");
}

bool Logger::IsFatalEnabled() const { return Ask(m_callbacks.IsFatalEnabled); }
bool Logger::IsErrorEnabled() const { return Ask(m_callbacks.IsErrorEnabled); }
bool Logger::IsWarningEnabled() const { return Ask(m_callbacks.IsWarningEnabled); }
bool Logger::IsInfoEnabled() const { return Ask(m_callbacks.IsInfoEnabled); }
bool Logger::IsDebugEnabled() const { return Ask(m_callbacks.IsDebugEnabled); }

void Logger::Fatal(const wchar_t* text) const { Write(m_callbacks.WriteFatal, text); }
void Logger::Error(const wchar_t* text) const { Write(m_callbacks.WriteError, text); }
void Logger::Warning(const wchar_t* text) const { Write(m_callbacks.WriteWarning, text); }
void Logger::Info(const wchar_t* text) const { Write(m_callbacks.WriteInfo, text); }
void Logger::Debug(const wchar_t* text) const { Write(m_callbacks.WriteDebug, text); }

} // namespace QelPDFCoreLib
