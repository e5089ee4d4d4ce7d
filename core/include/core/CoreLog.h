// The card core's log: printf-style lines appended to a file through a log
// target (a channel name, a level and a file). Lines carry names, numbers,
// handles, lengths and status words only: there is deliberately no way to
// dump bytes, so PINs, keys, data and signatures never reach the file.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

#if defined(__GNUC__)
#define QEL_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define QEL_PRINTF_FORMAT(fmt, first)
#endif

namespace Tarnel {
namespace Core {

class CoreLogTarget {
public:
    CoreLogTarget();

    // Null changes nothing; otherwise 14 spaces with up to the first 14
    // characters of `name` over them.
    void SetName(const char* name);
    // Keeps at most 259 characters.
    void SetFile(const char* path);
    void SetLevel(int level);

    const char* Name() const { return name_; }
    const char* File() const { return file_; }
    int Level() const { return level_; }

    // Appends one line: prefix, formatted text, newline. Opening the file is
    // tried 10 times 10 ms apart, then the line is dropped. errno is kept.
    void WriteLine(int level, const char* format, va_list arguments) QEL_PRINTF_FORMAT(3, 0);

    // The same with the time and ids given (the seam for tests).
    void WriteLineAt(const qelwin::SystemTime& time, uint32_t processId, uint32_t threadId, int level,
                     const char* format, va_list arguments) QEL_PRINTF_FORMAT(6, 0);

    // "YYYY-MM-DD hh:mm:ss.mmm | Level   | name           | pid-tid | ".
    std::string FormatPrefix(const qelwin::SystemTime& time, uint32_t processId, uint32_t threadId,
                             int level) const;

    // The 7-character level name: "Error  ", "Warning", "Info   ", "Debug  ",
    // seven spaces for any other level.
    static const char* LevelName(int level);

private:
    char name_[15];
    int32_t level_;
    char file_[260];
};

// The process-wide core target (level 0 until the host configures it).
CoreLogTarget& GetCoreLogTarget();

// Level 1 when the target's level is above 0.
void CoreLogError(CoreLogTarget& target, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
// Level 2 when the target's level is above 1.
void CoreLogWarning(CoreLogTarget& target, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
// Level 3 when the target's level is above 2.
void CoreLogInfo(CoreLogTarget& target, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
// Nothing for level 4 or when the target's level is below `level`.
void CoreLogAtLevel(CoreLogTarget& target, int level, const char* format, ...) QEL_PRINTF_FORMAT(3, 4);

// The current time as "DDMMYYYYhhmmss", local or UTC.
std::string FormatTimestamp(bool localTime);
// The same for given time parts.
std::string FormatTimestamp(const qelwin::SystemTime& time);

// Packed BCD to digits: each byte gives '0'|high nibble, then '0'|low nibble.
std::string BcdToDigits(const uint8_t* bytes, size_t count);

} // namespace Core
} // namespace Tarnel
