// Windows FILETIME arithmetic: 100-nanosecond units since 1601-01-01 UTC.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace qelwin {

// FILETIME of 1970-01-01 00:00:00 UTC.
constexpr int64_t kFileTimeOfUnixEpoch = 116444736000000000LL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000LL;

bool IsLeapYear(int year);
// Days in a month of the Gregorian calendar (0 for a month outside 1..12).
int DaysInMonth(int year, int month);
// Days from 1970-01-01 to the given date (negative before it), proleptic
// Gregorian calendar; the date is not checked.
int64_t DaysFromCivil(int64_t year, int month, int day);

// SystemTimeToFileTime: the UTC calendar time as a FILETIME. False, with
// `fileTime` untouched, for a year outside 1601..30827 or any field out of
// range; the day of week is ignored.
bool SystemTimeToFileTime(const SystemTime& time, uint64_t& fileTime);

// The current time as a UTC FILETIME (whole seconds).
int64_t FileTimeNowUtc();
// FileTimeToLocalFileTime: a UTC FILETIME as the local wall-clock time, by
// the zone offset in force at that instant.
int64_t FileTimeToLocalFileTime(uint64_t utc);

} // namespace qelwin
