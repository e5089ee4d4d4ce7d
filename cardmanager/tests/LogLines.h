// Installs a QelLog logger that keeps the lines in memory for one test.
#pragma once

#include "common/QelLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LogLines {
public:
    LogLines()
    {
        auto* logger = new Recorder;
        recorder_ = logger;
        QelLog::SetLogger(logger);
        QelLog::SetLogLevel(QelLog::LevelAll, true);
        keep_ = QelLog::GetLogger();
    }
    ~LogLines() { QelLog::SetLogger(nullptr); }

    // Every line so far as "level: text".
    std::vector<std::pair<int, std::string>> Lines() const
    {
        std::lock_guard<std::mutex> lock(recorder_->mutex);
        return recorder_->lines;
    }
    bool Contains(int level, const std::string& text) const
    {
        for (const auto& [l, t] : Lines())
            if (l == level && t.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string Dump() const
    {
        std::string all;
        for (const auto& [l, t] : Lines())
            all += std::to_string(l) + ": " + t + "\n";
        return all;
    }

private:
    struct Recorder : QelLog::LoggerImpl {
        void Log(uint8_t level, const std::string& text) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(level, text);
        }
        std::unique_ptr<FuncScope> CreateFuncScope(const char*, int, const char*, uint8_t) override
        {
            return nullptr;
        }
        mutable std::mutex mutex;
        std::vector<std::pair<int, std::string>> lines;
    };
    Recorder* recorder_;
    std::shared_ptr<QelLog::LoggerImpl> keep_;
};
