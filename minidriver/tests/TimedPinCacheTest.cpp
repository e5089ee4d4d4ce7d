// A remembered PIN's validity, from none to the longest that the settings
// allow.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "ConfigMd.h"
#include "TimedPinCache.h"

using namespace TarnelMinidriver;

TEST(TimedPinCache, ValidRightAfterWritingForEveryPositiveValidity)
{
    struct Row {
        const char* name;
        int64_t validitySeconds;
        int64_t graceSeconds;
        bool valid;
    };
    // A written PIN counts as valid while validity plus grace is above zero: 0 + 5 passes, -60 + 0
    // does not. The casts come before the multiplication by 60, so minutes become seconds in 64
    // bits. The last row's two values would overflow int64_t if simply added.
    const Row rows[] = {
        {"no validity", 0, 0, false},
        {"negative validity", -60, 0, false},
        {"grace alone", 0, 5, true},
        {"fifteen minutes", 900, 0, true},
        {"the longest configured validity",
         static_cast<int64_t>(ConfigMd::kPinCacheValidityCap) * 60, 0, true},
        {"the longest run-time validity", static_cast<int64_t>(std::numeric_limits<int32_t>::max()) * 60, 30, true},
        {"the largest number", std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), true},
    };
    const uint8_t pin[] = {'1', '2', '3', '4'};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimedPinCache cache([&row] { return row.validitySeconds; });
        // Even an enormous validity must not make an empty cache valid.
        EXPECT_FALSE(cache.IsValid(row.graceSeconds)) << "nothing written yet";
        cache.Write(pin, sizeof(pin));
        EXPECT_EQ(cache.IsValid(row.graceSeconds), row.valid);
        EXPECT_EQ(cache.Read(row.graceSeconds).has_value(), row.valid);
    }
}
