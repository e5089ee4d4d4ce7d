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

// Starts watching for a text given masked (each byte XOR `mask`, so that
// the host never holds it): its bytes, and its characters as UTF-16 and as
// UTF-32 code units (little-endian). 0 on success.
extern "C" __attribute__((visibility("default"))) int qel_freed_watch_start_masked(const unsigned char* masked,
                                                                                    size_t length, unsigned char mask)
{
    delete g_watch;
    g_watch = nullptr;
    if (masked == nullptr || length == 0)
        return 1;
    std::vector<std::vector<uint8_t>> forms(3);
    for (size_t i = 0; i < forms.size(); ++i)
        forms[i].reserve(length * (i == 0 ? 1 : 2 * i));
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = masked[i] ^ mask;
        forms[0].push_back(byte);
        forms[1].insert(forms[1].end(), {byte, 0});
        forms[2].insert(forms[2].end(), {byte, 0, 0, 0});
    }
    g_watch = new TestSupport::FreedMemoryWatch(std::move(forms));
    return 0;
}

// Copies of the forms in the process's memory now, beside the watch's own;
// -1 without a watch.
extern "C" __attribute__((visibility("default"))) int qel_freed_watch_scan()
{
    return g_watch != nullptr ? g_watch->CopiesInProcess() : -1;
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
