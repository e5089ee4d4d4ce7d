#include "upgrade/UpgradeLog.h"

#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/Clock.h"
#include "upgrade/ResultCodes.h"

namespace {

constexpr size_t kMessageBuffer = 20000;      // wide characters, the NUL included
constexpr size_t kLongestFormatting = 1 << 22; // give up growing beyond this

std::atomic<int32_t> g_level{0};
std::atomic<bool> g_started{false};

std::mutex& LogLock()
{
    static std::mutex lock;
    return lock;
}

std::wostringstream& LogStream()
{
    static std::wostringstream stream;
    return stream;
}

std::mutex& ServerErrorLock()
{
    static std::mutex lock;
    return lock;
}

std::wstring& ServerError()
{
    static std::wstring text;
    return text;
}

const wchar_t* LevelText(int32_t level)
{
    switch (level) {
    case QELUPGR_LOG_ERROR: return L"ERROR";
    case QELUPGR_LOG_INFO: return L"INFO ";
    default: return L"DEBUG";
    }
}

// vswprintf cannot tell how long a message would be, so the buffer grows
// until the whole message fits; the line then carries its first 19999
// characters.
std::wstring Format(const wchar_t* format, va_list args)
{
    std::vector<wchar_t> buffer(kMessageBuffer);
    while (true) {
        va_list copy;
        va_copy(copy, args);
        int written = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (written >= 0)
            return std::wstring(buffer.data(), std::min<size_t>(static_cast<size_t>(written), kMessageBuffer - 1));
        if (buffer.size() >= kLongestFormatting)
            return std::wstring(format).substr(0, kMessageBuffer - 1);
        buffer.resize(buffer.size() * 2);
    }
}

void AppendTwoDigits(std::wostringstream& out, unsigned value)
{
    out << static_cast<wchar_t>(L'0' + value / 10 % 10) << static_cast<wchar_t>(L'0' + value % 10);
}

} // namespace

int32_t SetLogLevel(int32_t level)
{
    if (level < 0 || level > 3)
        return QELUPGR_ERR_LOG_LEVEL;
    g_level = level;
    return QELUPGR_OK;
}

int32_t GetLogLevel()
{
    return g_level;
}

int32_t StartLog()
{
    std::lock_guard<std::mutex> guard(LogLock());
    g_started = true;
    return LogStream().fail() ? QELUPGR_ERR_LOG_INIT : QELUPGR_OK;
}

void WriteLog(int32_t level, const wchar_t* format, ...)
{
    if (level > g_level || !format)
        return;
    if (!g_started)
        return;
    std::lock_guard<std::mutex> guard(LogLock());
    va_list args;
    va_start(args, format);
    std::wstring message = Format(format, args);
    va_end(args);
    qelwin::SystemTime now = qelwin::LocalTimeNow();
    std::wostringstream& out = LogStream();
    if (out.fail())
        return;
    AppendTwoDigits(out, now.day);
    out << L'.';
    AppendTwoDigits(out, now.month);
    out << L'.' << now.year << L' ';
    AppendTwoDigits(out, now.hour);
    out << L':';
    AppendTwoDigits(out, now.minute);
    out << L':';
    AppendTwoDigits(out, now.second);
    out << L' ' << LevelText(level) << L' ' << qelwin::CurrentProcessId() << L' ' << qelwin::CurrentThreadId() << L' '
        << message << L'\n';
    out.flush();
}

std::wstring ReadLog(bool clear)
{
    std::unique_lock<std::mutex> guard(LogLock(), std::defer_lock);
    if (g_started)
        guard.lock();
    std::wostringstream& out = LogStream();
    if (out.fail())
        return L"Interní chyba logu.";
    std::wstring text = out.str();
    if (clear)
        out.str(std::wstring());
    return text;
}

void ClearLog()
{
    std::unique_lock<std::mutex> guard(LogLock(), std::defer_lock);
    if (g_started)
        guard.lock();
    LogStream().str(std::wstring());
    LogStream().clear();
}

void SetLastServerError(const std::wstring& code, const std::wstring& message)
{
    std::lock_guard<std::mutex> guard(ServerErrorLock());
    ServerError() = code + L" : " + message;
}

void ClearLastServerError()
{
    std::lock_guard<std::mutex> guard(ServerErrorLock());
    ServerError().clear();
}

const wchar_t* GetLastServerError()
{
    std::lock_guard<std::mutex> guard(ServerErrorLock());
    return ServerError().c_str();
}
