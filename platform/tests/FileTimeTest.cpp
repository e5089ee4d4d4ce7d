/*
 * Checks the conversion of calendar fields to a count of 100-nanosecond steps since the start of
 * 1601, along with the day and leap-year helpers. Accepted and refused dates are kept in separate
 * tables.
 */
#include "platform/FileTime.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(FileTimeTest, CalendarTimesToFileTimes)
{
    const struct {
        SystemTime time;
        uint64_t expected;
    } cases[] = {
        {{1601, 1, 0, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 0, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 2, 0, 29, 12, 0, 0, 0}, 125962992000000000ULL},
        {{2020, 1, 0, 1, 12, 0, 0, 500}, 132223536005000000ULL},
        {{1900, 3, 0, 1, 0, 0, 0, 0}, 94405824000000000ULL},
    };
    for (const auto& c : cases) {
        // Starts at 1 so that the expected 0 for 1601 has to be written by the call.
        uint64_t value = 1;
        ASSERT_TRUE(SystemTimeToFileTime(c.time, value)) << c.time.year;
        EXPECT_EQ(value, c.expected) << c.time.year << "-" << c.time.month << "-" << c.time.day;
    }
}

TEST(FileTimeTest, OutOfRangeFieldsAreRefused)
{
    const SystemTime bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
        {2000, 13, 0, 1, 0, 0, 0, 0},  {2000, 1, 0, 0, 0, 0, 0, 0},  {2000, 1, 0, 1, 24, 0, 0, 0},
        {2000, 1, 0, 1, 0, 60, 0, 0},  {2000, 1, 0, 1, 0, 0, 60, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const auto& time : bad) {
        // A refused time must leave the caller's value untouched, hence the 7.
        uint64_t value = 7;
        EXPECT_FALSE(SystemTimeToFileTime(time, value)) << time.year << "-" << time.month << "-" << time.day;
        EXPECT_EQ(value, 7u);
    }
}

TEST(FileTimeTest, DaysAroundTheEpoch)
{
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
    // 30 years of 365 days, 7 leap days, then 31 and 29 days make 11017.
    EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(DaysFromCivil(1900, 1, 1), -25567);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 0), 0);
}
