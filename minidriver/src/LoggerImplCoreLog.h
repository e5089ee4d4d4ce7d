// Carries every QelLog line of the process into the "Minidriver" channel.
#pragma once

#include <memory>
#include <string>

#include "common/QelLog.h"
#include "core/CoreLog.h"

namespace TarnelMinidriver {

class LoggerImplCoreLog : public QelLog::LoggerImpl {
public:
    explicit LoggerImplCoreLog(Tarnel::Core::CoreLogTarget* target);

    // Fatal and error become core level 1, warning 2, information 3, debug
    // 3 as "Debug: ...", trace 4 (never written).
    void Log(uint8_t level, const std::string& text) override;
    std::unique_ptr<FuncScope> CreateFuncScope(const char* file, int line, const char* function,
                                               uint8_t level) override;

    static int CoreLevelOf(uint8_t level);

private:
    Tarnel::Core::CoreLogTarget* target_;
};

} // namespace TarnelMinidriver
