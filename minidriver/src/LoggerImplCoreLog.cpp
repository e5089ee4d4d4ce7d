#include "LoggerImplCoreLog.h"

namespace TarnelMinidriver {

LoggerImplCoreLog::LoggerImplCoreLog(Tarnel::Core::CoreLogTarget* target) : target_(target) {}

int LoggerImplCoreLog::CoreLevelOf(uint8_t level)
{
    switch (level) {
    case QelLog::LevelFatal:
    case QelLog::LevelError:
        return 1;
    case QelLog::LevelWarning:
        return 2;
    case QelLog::LevelInfo:
    case QelLog::LevelDebug:
        return 3;
    case QelLog::LevelTrace:
        return 4;
    default:
        return 0;
    }
}

void LoggerImplCoreLog::Log(uint8_t level, const std::string& text)
{
    const int coreLevel = CoreLevelOf(level);
    if (level == QelLog::LevelDebug)
        Tarnel::Core::CoreLogAtLevel(*target_, coreLevel, "Debug: %s", text.c_str());
    else
        Tarnel::Core::CoreLogAtLevel(*target_, coreLevel, "%s", text.c_str());
}

std::unique_ptr<QelLog::LoggerImpl::FuncScope> LoggerImplCoreLog::CreateFuncScope(const char* file, int line,
                                                                                  const char* function,
                                                                                  uint8_t level)
{
    return std::make_unique<QelLog::TextFuncScope>(shared_from_this(), file, line, function, level);
}

} // namespace TarnelMinidriver
