// The freed-memory watch for a host program that is not ours (a script
// interpreter): preloaded with LD_PRELOAD, this library's free(), realloc()
// and operator delete are the process's, and a host drives the watch through
// these C functions (python's ctypes, for instance).
#include "testsupport/FreedMemoryWatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

TestSupport::FreedMemoryWatch* g_watch = nullptr;

} // namespace

// Starts watching for `count` forms, form i of `lengths[i]` bytes at
// `forms[i]`; a watch already running ends first. 0 on success.
extern "C" __attribute__((visibility("default"))) int qel_freed_watch_start(const unsigned char* const* forms,
                                                                             const size_t* lengths, size_t count)
{
    delete g_watch;
    g_watch = nullptr;
    if (count != 0 && (forms == nullptr || lengths == nullptr))
        return 1;
    std::vector<std::vector<uint8_t>> copied;
    copied.reserve(count);
    for (size_t i = 0; i < count; ++i)
        copied.emplace_back(forms[i], forms[i] + lengths[i]);
    g_watch = new TestSupport::FreedMemoryWatch(std::move(copied));
    return 0;
}

// Freed blocks that held one of the forms since the start; -1 without a watch.
extern "C" __attribute__((visibility("default"))) int qel_freed_watch_left()
{
    return g_watch != nullptr ? g_watch->LeftBehind() : -1;
}

extern "C" __attribute__((visibility("default"))) void qel_freed_watch_stop()
{
    delete g_watch;
    g_watch = nullptr;
}
