// One bound on how deep the engine descends into a file's structure on a
// thread: arrays and dictionaries inside each other, objects parsed again
// while a dictionary's type is being decided, and walks up the page tree all
// count against it, so that no input can exhaust the stack.
#pragma once

#include <cstdint>

namespace QelPDFCoreLib {

class PDFException;

class NestingDepth {
public:
    static constexpr int32_t kDefaultMaxDepth = 512;

    // The bound for every thread; values below 1 count as 1.
    static void SetMaxDepth(int32_t depth);
    static int32_t GetMaxDepth();
    // How deep the calling thread is now.
    static int32_t Current();

    // Whether the failure is a depth failure (this bound, or a chain of
    // references too long to resolve); checks that answer "invalid" for a
    // value they cannot read let these pass.
    static bool IsDepthError(const PDFException& e);

    // One level deeper for its lifetime; PDFException 38 "Objects nested too
    // deeply" when that would pass the bound.
    class Level {
    public:
        Level();
        ~Level();
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    };
};

} // namespace QelPDFCoreLib
