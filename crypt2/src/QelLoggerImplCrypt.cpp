/*
 * Sends the library's log messages to a platform logger and traces functions by an "Enter" line
 * and a matching "Exit" line. CreateFuncScope writes the first and returns a scope object whose
 * destructor writes the second, so the caller must keep that object until the function ends.
 */
#include "crypt2/QelLoggerImplCrypt.h"

#include <platform/TextConv.h>

#include <optional>

namespace QelCrypt2Lib {

QelLoggerImplCrypt::FuncScope::FuncScope(const char* function, const char* file, int line,
                                         std::shared_ptr<QelLoggerImplCrypt> logger, uint8_t level)
    : m_szFunction(function ? function : ""), m_szFile(file ? file : ""), m_nLine(line),
      m_pLogger(std::move(logger)), m_nLevel(level)
{
}

QelLoggerImplCrypt::FuncScope::~FuncScope()
{
    try {
        std::string text = std::string("Exit function ") + m_szFunction + ", entered at " + m_szFile + ":" +
                           std::to_string(m_nLine);
        // Tells in the trace whether the scope ended normally or through stack unwinding.
        if (LeavingByException())
            text += ", via exception";
        m_pLogger->Write(m_nLevel, text);
    } catch (...) {
        // a destructor that may run during unwinding must not throw
    }
}

QelLoggerImplCrypt::QelLoggerImplCrypt(const wchar_t* loggerName) : m_logger(CryptLogDomain(), loggerName) {}

QelLoggerImplCrypt::~QelLoggerImplCrypt() = default;

void QelLoggerImplCrypt::Write(uint8_t level, const std::string& text)
{
    void (Logger::*writer)(const wchar_t*) const = nullptr;
    switch (level) {
    case QelLog::LevelFatal: writer = &Logger::Fatal; break;
    case QelLog::LevelError: writer = &Logger::Error; break;
    case QelLog::LevelWarning: writer = &Logger::Warning; break;
    case QelLog::LevelInfo: writer = &Logger::Info; break;
    case QelLog::LevelDebug: writer = &Logger::Debug; break;
    // A level outside the five is dropped without a message and before the text is converted.
    default: return;
    }
    // Text that is not valid UTF-8 is replaced by a fixed marker, so the log still shows that
    // something was written.
    const std::optional<std::wstring> wide = qelwin::Utf8ToWide(text);
    (m_logger.*writer)(wide ? wide->c_str() : L"<conversion error>");
}

std::unique_ptr<QelLog::LoggerImpl::FuncScope> QelLoggerImplCrypt::CreateFuncScope(const char* file, int line,
                                                                                   const char* function,
                                                                                   uint8_t level)
{
    // The scope shares ownership, which keeps the logger alive until the exit line is out. This
    // works only while the logger itself is owned by a shared_ptr; otherwise shared_from_this
    // throws.
    std::shared_ptr<QelLoggerImplCrypt> self = std::static_pointer_cast<QelLoggerImplCrypt>(shared_from_this());
    auto scope = std::make_unique<FuncScope>(function, file, line, std::move(self), level);
    Write(level, std::string("Enter function ") + (function ? function : "") + " at " + (file ? file : "") + ":" +
                     std::to_string(line));
    return scope;
}

} // namespace QelCrypt2Lib
