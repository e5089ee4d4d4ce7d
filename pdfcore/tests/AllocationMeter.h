// The bytes the test program holds through operator new, and the most it
// held since the last Reset. The program's operator new and delete count
// them; under a sanitizer, which brings its own, nothing is counted.
#pragma once

#include <cstddef>

namespace QelPDFCoreLib::test {

class AllocationMeter {
public:
    static bool Counting();
    // Starts a new peak from what is held now.
    static void Reset();
    // The most bytes held above what was held at the last Reset.
    static size_t PeakSinceReset();
};

} // namespace QelPDFCoreLib::test
