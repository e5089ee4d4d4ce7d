/*
 * Writes the core's log lines and holds small text formatters for timestamps and BCD data. The
 * CoreLog functions compare a message's level with the target's and pass accepted ones to
 * WriteLine, which adds the current time, process and thread for WriteLineAt. The file is opened,
 * appended to and closed for each line, so no handle stays open between calls. A target without a
 * file name drops its lines silently.
 */
#include "core/CoreLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr size_t kNameLength = 14;
constexpr int kOpenAttempts = 10;
constexpr uint32_t kRetryDelayMs = 10;

// Debug lines (level 4) are never written by the core.
constexpr int kDebugLevel = 4;

} // namespace

CoreLogTarget::CoreLogTarget() : level_(0)
{
    // The name is a fixed field of 14 characters padded with blanks, so that the columns after it
    // line up in the log.
    std::memset(name_, ' ', kNameLength);
    name_[kNameLength] = '\0';
    file_[0] = '\0';
}

void CoreLogTarget::SetName(const char* name)
{
    if (!name)
        return;
    std::memset(name_, ' ', kNameLength);
    // Longer names are cut at 14 characters; strnlen also stops there if the name has no
    // terminator within that length.
    size_t length = strnlen(name, kNameLength);
    std::memcpy(name_, name, length);
    name_[kNameLength] = '\0';
}

void CoreLogTarget::SetFile(const char* path)
{
    // A null path becomes an empty one, which turns writing off.
    if (!path)
        path = "";
    std::snprintf(file_, sizeof file_, "%s", path);
}

void CoreLogTarget::SetLevel(int level) { level_ = level; }

const char* CoreLogTarget::LevelName(int level)
{
    // All texts are seven characters wide, including the blank one for unknown levels, to keep the
    // prefix columns aligned.
    switch (level) {
    case 1: return "Error  ";
    case 2: return "Warning";
    case 3: return "Info   ";
    case 4: return "Debug  ";
    default: return "       ";
    }
}

std::string CoreLogTarget::FormatPrefix(const qelwin::SystemTime& t, uint32_t processId, uint32_t threadId,
                                        int level) const
{
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu | %s | %s | %lu-%lu | ", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, t.milliseconds, LevelName(level), name_,
                  static_cast<unsigned long>(processId), static_cast<unsigned long>(threadId));
    return prefix;
}

void CoreLogTarget::WriteLine(int level, const char* format, va_list arguments)
{
    WriteLineAt(qelwin::LocalTimeNow(), qelwin::CurrentProcessId(), qelwin::CurrentThreadId(), level, format,
                arguments);
}

void CoreLogTarget::WriteLineAt(const qelwin::SystemTime& time, uint32_t processId, uint32_t threadId, int level,
                                const char* format, va_list arguments)
{
    // Logging often happens between a failed call and the caller's look at errno, so the value is
    // put back at the end whatever fopen or the writes did to it.
    const int savedErrno = errno;
    std::FILE* file = nullptr;
    // Another process may hold up the opening for a moment: up to ten attempts are made with 10 ms
    // between them, so a path that cannot be opened costs about 90 ms per line before it is given
    // up.
    for (int attempt = 0; attempt < kOpenAttempts && file_[0]; ++attempt) {
        // "a" appends to what other writers have added, and "e" closes the descriptor on exec so
        // that child processes do not inherit it.
        file = std::fopen(file_, "ae");
        if (file)
            break;
        if (attempt + 1 < kOpenAttempts)
            qelwin::SleepMs(kRetryDelayMs);
    }
    if (file) {
        std::string prefix = FormatPrefix(time, processId, threadId, level);
        std::fputs(prefix.c_str(), file);
        if (format)
            std::vfprintf(file, format, arguments);
        std::fputc('\n', file);
        std::fclose(file);
    }
    errno = savedErrno;
}

CoreLogTarget& GetCoreLogTarget()
{
    static CoreLogTarget target;
    return target;
}

void CoreLogError(CoreLogTarget& target, const char* format, ...)
{
    // A message is written when the target's level is at least its own: at level 2, errors and
    // warnings pass and information is dropped.
    if (target.Level() <= 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    target.WriteLine(1, format, arguments);
    va_end(arguments);
}

void CoreLogWarning(CoreLogTarget& target, const char* format, ...)
{
    if (target.Level() <= 1)
        return;
    va_list arguments;
    va_start(arguments, format);
    target.WriteLine(2, format, arguments);
    va_end(arguments);
}

void CoreLogInfo(CoreLogTarget& target, const char* format, ...)
{
    if (target.Level() <= 2)
        return;
    va_list arguments;
    va_start(arguments, format);
    target.WriteLine(3, format, arguments);
    va_end(arguments);
}

void CoreLogAtLevel(CoreLogTarget& target, int level, const char* format, ...)
{
    // Level 4 is refused before the target's level is looked at, so raising that level does not
    // bring debug lines out.
    if (level == kDebugLevel || target.Level() < level)
        return;
    va_list arguments;
    va_start(arguments, format);
    target.WriteLine(level, format, arguments);
    va_end(arguments);
}

std::string FormatTimestamp(const qelwin::SystemTime& t)
{
    char text[32];
    // Day comes first and no separators are used: 5 March 2024, 07:08:09 gives "05032024070809".
    // Such strings do not sort by date.
    std::snprintf(text, sizeof text, "%02hu%02hu%04hu%02hu%02hu%02hu", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return text;
}

std::string FormatTimestamp(bool localTime)
{
    return FormatTimestamp(localTime ? qelwin::LocalTimeNow() : qelwin::UtcTimeNow());
}

std::string BcdToDigits(const uint8_t* bytes, size_t count)
{
    std::string digits;
    if (!bytes)
        return digits;
    digits.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        // The high nibble comes first, so 0x12 0x34 gives "1234". Nibbles above 9 are not rejected
        // but land on the characters after '9': 0x1F gives "1?".
        digits += static_cast<char>(0x30 | (bytes[i] >> 4));
        digits += static_cast<char>(0x30 | (bytes[i] & 0x0F));
    }
    return digits;
}

} // namespace Core
} // namespace Tarnel
