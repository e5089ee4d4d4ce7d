/*
 * Turns an ASN.1 time text into seconds since 1970 in UTC. Both accepted forms are first brought
 * to the 15-character YYYYMMDDhhmmssZ, then checked field by field and converted by day arithmetic
 * without the C library's time zone. Text that fails a check gives -1.
 */
#include "common/QelHelpers.h"

#include <cstring>

namespace {

// Longest text looked at; anything longer is no time of ours.
constexpr size_t kMaxTimeText = 64;

// Writes the value only when all characters are digits, so signs and blanks are refused.
bool Digits(const char* p, int count, int* value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2024-03-01 the era is 5, yoe 24, doy 0 and doe 8766: 730485 + 8766 - 719468 = 19783
    // days.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

extern "C" {

int64_t qel_generalizedtime_to_time(const char* text)
{
    if (!text)
        return -1;
    // Looking one character past the limit tells a text of exactly 64 from a longer one.
    size_t length = strnlen(text, kMaxTimeText + 1);
    if (length > kMaxTimeText)
        return -1;
    char widened[kMaxTimeText + 3];
    std::memcpy(widened, text, length);
    widened[length] = '\0';

    // A fraction of seconds is cut at its point; the zone letter stays.
    if (char* point = std::strchr(widened, '.')) {
        point[0] = 'Z';
        point[1] = '\0';
        length = static_cast<size_t>(point - widened) + 1;
    }
    if (length == 13) { // UTCTime: YYMMDDhhmmssZ
        int yy = 0;
        if (!Digits(widened, 2, &yy))
            return -1;
        // Moves 13 characters and the terminator to make room for the century: 49 becomes 2049, 50
        // becomes 1950.
        std::memmove(widened + 2, widened, 14);
        widened[0] = yy < 50 ? '2' : '1';
        widened[1] = yy < 50 ? '0' : '9';
        length = 15;
    }
    if (length != 15 || widened[14] != 'Z')
        return -1;

    int year, month, day, hour, minute, second;
    if (!Digits(widened, 4, &year) || !Digits(widened + 4, 2, &month) || !Digits(widened + 6, 2, &day) ||
        !Digits(widened + 8, 2, &hour) || !Digits(widened + 10, 2, &minute) || !Digits(widened + 12, 2, &second))
        return -1;
    // The month must be checked before DaysInMonth, which uses it as an array index.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return -1;
    int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return seconds;
}

int64_t qel_gentime_to_time(const char* text) { return qel_generalizedtime_to_time(text); }

} // extern "C"
