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
    // How often the bound has refused a level on the calling thread: a
    // reading during which it grew depended on how deep it started.
    static uint64_t Refusals();
    // Throws the depth error, not counted as a refusal.
    [[noreturn]] static void Throw();

    // One level deeper for its lifetime; PDFException 38 "Objects nested too
    // deeply" when that would pass the bound.
    class Level {
    public:
        Level();
        ~Level();
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    };

    // Counts from depth 0 for its lifetime and restores the depth after:
    // what is read inside does not depend on how deep its caller was. Used
    // where one reading at a time starts, so that the stack stays bounded.
    class Fresh {
    public:
        Fresh();
        ~Fresh();
        Fresh(const Fresh&) = delete;
        Fresh& operator=(const Fresh&) = delete;

    private:
        int32_t m_nSaved;
    };
};

} // namespace QelPDFCoreLib
