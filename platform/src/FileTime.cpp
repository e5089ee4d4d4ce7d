/*
 * Converts civil dates to days since 1970 and to Windows file times, which count units of 100
 * nanoseconds, and shifts UTC file times to local time. SystemTimeToFileTime checks its ranges
 * before calling DaysFromCivil, which checks none.
 */
#include "platform/FileTime.h"

#include <ctime>

namespace qelwin {

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // Counting years from March keeps February's leap day at a year's end.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: year -1 falls in era -1 as its year 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    // Gives the days before a month counted from March: April (1) gives 31, May (2) gives 61.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970, which therefore gives 0.
    return era * 146097 + dayOfEra - 719468;
}

bool SystemTimeToFileTime(const SystemTime& time, uint64_t& fileTime)
{
    if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > DaysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 || time.second > 59 ||
        time.milliseconds > 999)
        return false;
    const int64_t days = DaysFromCivil(time.year, time.month, time.day);
    const int64_t seconds = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
    fileTime = static_cast<uint64_t>(kFileTimeOfUnixEpoch + seconds * kFileTimeUnitsPerSecond +
                                     static_cast<int64_t>(time.milliseconds) * 10000);
    return true;
}

int64_t FileTimeNowUtc() {
    return static_cast<int64_t>(time(nullptr)) * kFileTimeUnitsPerSecond + kFileTimeOfUnixEpoch;
}

int64_t FileTimeToLocalFileTime(uint64_t utc) {
    const time_t seconds = static_cast<time_t>((static_cast<int64_t>(utc) - kFileTimeOfUnixEpoch) / kFileTimeUnitsPerSecond);
    tm local{};
    // Without a local time the UTC value is returned unchanged.
    if (localtime_r(&seconds, &local) == nullptr)
        return static_cast<int64_t>(utc);
    // The offset is the one in force at that moment, daylight saving included, not today's.
    return static_cast<int64_t>(utc) + static_cast<int64_t>(local.tm_gmtoff) * kFileTimeUnitsPerSecond;
}

} // namespace qelwin
