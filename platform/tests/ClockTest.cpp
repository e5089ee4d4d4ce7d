/*
 * Checks against the real clock that ticks advance across a sleep and that local and UTC time
 * fields stay in range.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(Clock, MonotonicTicksAdvance)
{
    uint64_t start = TickCount64();
    SleepMs(20);
    // One millisecond less than the sleep still passes, and with no upper bound a slow machine
    // does not fail the case.
    EXPECT_GE(TickCount64() - start, 19u);
}

TEST(Clock, TimePartsAreInRange)
{
    for (SystemTime t : {LocalTimeNow(), UtcTimeNow()}) {
        EXPECT_GE(t.year, 2020);
        EXPECT_GE(t.month, 1);
        EXPECT_LE(t.month, 12);
        EXPECT_LE(t.hour, 23);
        EXPECT_LE(t.milliseconds, 999);
    }
    EXPECT_NE(CurrentProcessId(), 0u);
    EXPECT_NE(CurrentThreadId(), 0u);
}
