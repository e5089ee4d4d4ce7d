// File version numbers as lists of numbers, compared position by position.
#pragma once

#include <cstdint>
#include <vector>

namespace QelMaintenance {

using Version = std::vector<int32_t>;

Version MakeVersion(int32_t major, int32_t minor, int32_t build, int32_t revision);
// -1, 0 or 1; positions only one list has count when they are above 0, so
// 1.2 equals 1.2.0.0 and 1.2.0.1 is greater than 1.2.
int CompareVersions(const Version& a, const Version& b);
bool IsVersionLessOrEqual(const Version& a, const Version& b);

} // namespace QelMaintenance
