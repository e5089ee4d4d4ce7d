/*
 * Hands texts and function scopes to the process-wide logger; a TraceScope owns its logger scope
 * and releases it when destroyed.
 */
#include "DialogLog.h"

namespace QelCardDialogs::Detail {

void Log(int level, const std::string& text)
{
    QelLog::MakeLogStream(static_cast<unsigned>(level)) << text;
}

TraceScope::TraceScope(const char* file, int line, const char* function, int level)
    : scope(QelLog::MakeFuncScope(file, line, function, static_cast<unsigned>(level)))
{
}

TraceScope::~TraceScope() = default;

} // namespace QelCardDialogs::Detail
