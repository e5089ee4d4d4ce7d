#pragma once
// Test support: a process logger that keeps every line.

#include "common/QelLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace QelCardDialogsTest {

class CaptureLogger : public QelLog::LoggerImpl {
public:
    // Installs a fresh one at debug level and returns it (the front end owns it).
    static CaptureLogger* Install()
    {
        auto* logger = new CaptureLogger();
        QelLog::SetLogger(logger);
        QelLog::SetLogLevel(QelLog::LevelDebug);
        return logger;
    }

    void Log(uint8_t level, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::to_string(level) + " " + text);
    }
    std::unique_ptr<FuncScope> CreateFuncScope(const char*, int, const char*, uint8_t) override { return nullptr; }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    int Count(const std::string& line)
    {
        int count = 0;
        for (const std::string& each : Lines())
            count += each == line ? 1 : 0;
        return count;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace QelCardDialogsTest
