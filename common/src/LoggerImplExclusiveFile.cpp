#include "common/QelLog.h"

#include <cstdio>

#include "platform/Clock.h"

namespace QelLog {

LoggerImplExclusiveFile::LoggerImplExclusiveFile(const char* path, unsigned prefix)
    : file_(path ? std::fopen(path, "ae") : nullptr), prefix_(prefix)
{
}

LoggerImplExclusiveFile::~LoggerImplExclusiveFile()
{
    if (file_)
        std::fclose(file_);
}

const char* LoggerImplExclusiveFile::LevelName(uint8_t level)
{
    static const char* const names[] = {"None", "Fatal", "Error", "Warning", "Info", "Debug", "Secret", "All"};
    return level < sizeof names / sizeof names[0] ? names[level] : "Unknown";
}

void LoggerImplExclusiveFile::Log(uint8_t level, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_)
        return;
    if (prefix_ & PrefixTime) {
        qelwin::SystemTime t = qelwin::LocalTimeNow();
        std::fprintf(file_, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, t.milliseconds);
    }
    if (prefix_ & PrefixIds)
        std::fprintf(file_, "[%lu:%lu] ", static_cast<unsigned long>(qelwin::CurrentProcessId()),
                     static_cast<unsigned long>(qelwin::CurrentThreadId()));
    if (prefix_ & PrefixLevel)
        std::fprintf(file_, "%s: ", LevelName(level));
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

std::unique_ptr<LoggerImpl::FuncScope> LoggerImplExclusiveFile::CreateFuncScope(const char* file, int line,
                                                                                const char* function,
                                                                                uint8_t level)
{
    std::shared_ptr<LoggerImpl> self = weak_from_this().lock();
    if (!self)
        return nullptr; // not owned by a shared pointer: no scope can hold it
    return std::make_unique<TextFuncScope>(std::move(self), file, line, function, level);
}

} // namespace QelLog
