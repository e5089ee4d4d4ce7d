/*
 * Builds and compares versions part by part, treating missing trailing parts as zero.
 */
#include "maintenance/Version.h"

#include <algorithm>

namespace QelMaintenance {

Version MakeVersion(int32_t major, int32_t minor, int32_t build, int32_t revision)
{
    return Version{major, minor, build, revision};
}

int CompareVersions(const Version& a, const Version& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] < b[i])
            return -1;
        if (a[i] > b[i])
            return 1;
    }
    // With equal sizes this picks b, but then the loop below has nothing left to visit.
    const Version& longer = a.size() > b.size() ? a : b;
    for (size_t i = common; i < longer.size(); ++i) {
        if (longer[i] > 0)
            return &longer == &a ? 1 : -1;
    }
    return 0;
}

bool IsVersionLessOrEqual(const Version& a, const Version& b)
{
    return CompareVersions(a, b) <= 0;
}

} // namespace QelMaintenance
