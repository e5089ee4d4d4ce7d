/*
 * Forwards the library's messages and its scoped operation traces to QelLog.
 */
#include "CryptLog.h"

#include <common/QelLog.h>

#include <memory>

namespace QelCrypt2Lib {

void LogCryptError(const char* line)
{
    QelLog::LogError() << line;
}

void LogCryptDebug(const char* line)
{
    QelLog::LogDebug() << line;
}

CryptTraceScope::CryptTraceScope(const char* file, int line, const char* function)
{
    // Ownership moves into the untyped member; the destructor casts back to FuncScope to delete
    // it.
    m_scope = QelLog::MakeFuncScope(file, line, function, QelLog::LevelDebug).release();
}

CryptTraceScope::~CryptTraceScope()
{
    delete static_cast<QelLog::LoggerImpl::FuncScope*>(m_scope);
}

} // namespace QelCrypt2Lib
