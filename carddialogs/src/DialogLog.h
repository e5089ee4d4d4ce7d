#pragma once
// The card dialogs' log calls, kept in one place: everything goes through the
// process-wide logger.

#include "common/QelLog.h"

#include <memory>
#include <string>

namespace QelCardDialogs::Detail {

enum LogLevel { LevelFatal = 1, LevelError = 2, LevelWarning = 3, LevelInfo = 4, LevelDebug = 5 };

void Log(int level, const std::string& text);

// Logs entry now and exit at the end of the scope when the level admits it.
class TraceScope {
public:
    TraceScope(const char* file, int line, const char* function, int level);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    std::unique_ptr<QelLog::LoggerImpl::FuncScope> scope;
};

} // namespace QelCardDialogs::Detail
