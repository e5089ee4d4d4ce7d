#include "signer/TLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace {

std::mutex g_instanceLock;
std::shared_ptr<TLogStrVect> g_instance;

constexpr size_t kFormatBuffer = 8192;

} // namespace

std::shared_ptr<TLogStrVect> TLog::GetInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance)
        g_instance = std::make_shared<TLogStrVect>();
    return g_instance;
}

void TLog::ReleaseInstance() {
    std::shared_ptr<TLogStrVect> old;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        old.swap(g_instance);
    }
}

const char* TLog::LevelName(uint32_t level) {
    switch (level) {
    case 0: return "OFF ";
    case 1: return "ERR ";
    case 2: return "WARN";
    case 4: return "MSG ";
    case 8: return "DBG ";
    default: return "UNKN";
    }
}

int TLog::Write(uint32_t level, const char* format, ...) {
    if (format == nullptr)
        return 0;
    char buffer[kFormatBuffer];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return GetInstance()->AddRecord(level, buffer);
}

int TLog::WriteStr(uint32_t level, const std::string& text) { return GetInstance()->AddRecord(level, text.c_str()); }

int TLog::WriteStrIf(uint32_t level, const char* text) {
    return text == nullptr ? 0 : GetInstance()->AddRecord(level, text);
}

bool TLogStrVect::SetLevel(uint32_t mask) {
    std::lock_guard<std::mutex> guard(lock_);
    mask_ = mask;
    return true;
}

int TLogStrVect::AddRecord(uint32_t level, const char* text) {
    if ((level & mask_) == 0 || text == nullptr)
        return 0;
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char head[64];
    snprintf(head, sizeof head, "<%02d/%02d/%04d %02d:%02d:%02d.%03d> %s ", local.tm_mday, local.tm_mon + 1,
             local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000),
             LevelName(level));
    std::string record = head;
    record += text;
    record += '\n';
    std::lock_guard<std::mutex> guard(lock_);
    records_.push_back({level, std::move(record)});
    return 0;
}

size_t TLogStrVect::GetRecords(uint32_t mask, std::vector<std::string>& out) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Record& r : records_)
        if (r.level & mask)
            out.push_back(r.text);
    return out.size();
}

bool TLogStrVect::Trim(uint32_t, size_t keep) {
    std::lock_guard<std::mutex> guard(lock_);
    if (records_.size() > keep)
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(records_.size() - keep));
    return true;
}
