/*
 * Forwards finished messages to a QelCrypt2Lib logger and reports the start and end of functions.
 * A FuncScope sends its two lines through Log::Dynamic, so each goes to the logger installed at
 * that moment and passes the level test again.
 */
#include "pki2/LoggerImplQelInterface.h"

namespace QelPKI2Lib {

LoggerImplQelInterface::FuncScope::FuncScope(const char* sourceFile, int line, const char* functionName, int level,
                                             LoggerImpl* logger)
    : m_logger(logger), m_functionName(functionName != nullptr ? functionName : ""), m_level(level)
{
    Log::Dynamic(m_level) << "Start function " << m_functionName << " at " << (sourceFile != nullptr ? sourceFile : "")
                          << ":" << line;
}

LoggerImplQelInterface::FuncScope::~FuncScope()
{
    Log::Dynamic(m_level) << "Exit function " << m_functionName;
}

namespace {

// Called from the initialiser of m_logger, so that the callbacks are set before the logger is
// built on the domain. This needs m_domain to be declared before m_logger.
QelCrypt2Lib::LogDomain& Prepared(QelCrypt2Lib::LogDomain& domain, const QelCrypt2Lib::LogCallbacks* callbacks)
{
    domain.SetLogCallbacks(callbacks);
    return domain;
}

} // namespace

LoggerImplQelInterface::LoggerImplQelInterface(const QelCrypt2Lib::LogCallbacks* callbacks)
    : m_logger(Prepared(m_domain, callbacks), L"CppLog")
{
}

LoggerImplQelInterface::~LoggerImplQelInterface() = default;

void LoggerImplQelInterface::Write(int level, const std::wstring& text)
{
    switch (level) {
    case Log::LevelFatal: m_logger.Fatal(text.c_str()); break;
    case Log::LevelError: m_logger.Error(text.c_str()); break;
    case Log::LevelWarning: m_logger.Warning(text.c_str()); break;
    case Log::LevelInfo: m_logger.Info(text.c_str()); break;
    case Log::LevelDebug: m_logger.Debug(text.c_str()); break;
    default: break;
    }
}

LoggerImpl::FuncScope* LoggerImplQelInterface::CreateFuncScope(const char* sourceFile, int line,
                                                              const char* functionName, int level)
{
    // The caller owns the scope; Log::MakeFuncScope puts it in a unique_ptr.
    return new FuncScope(sourceFile, line, functionName, level, this);
}

QelCrypt2Lib::LogDomain& PKI2LogDomain()
{
    // Built on the first call and shared by later ones; it is separate from the m_domain of a
    // logger.
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

} // namespace QelPKI2Lib
