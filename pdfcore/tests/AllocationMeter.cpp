/*
 * Replaces the program's operator new and delete to keep a running total of the usable size of
 * held blocks and the peak of that total. Reset copies the total into a base, and PeakSinceReset
 * gives the peak above it.
 */
#include "AllocationMeter.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_SANITIZED 1
#endif
#endif

namespace {
std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_base{0};
std::atomic<int64_t> g_peak{0};
} // namespace

#ifndef QEL_SANITIZED
void* operator new(size_t size)
{
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    const int64_t held = g_held += static_cast<int64_t>(malloc_usable_size(block));
    int64_t peak = g_peak;
    // A failed exchange reloads peak, so the loop ends once this thread has stored its total or
    // another has stored one at least as high.
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
    return block;
}

void operator delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    // The size has to be read before free, while the block is still valid.
    g_held -= static_cast<int64_t>(malloc_usable_size(block));
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    operator delete(block);
}
#endif

namespace QelPDFCoreLib::test {

bool AllocationMeter::Counting()
{
#ifdef QEL_SANITIZED
    return false;
#else
    return true;
#endif
}

void AllocationMeter::Reset()
{
    g_base = g_held.load();
    g_peak = g_base.load();
}

size_t AllocationMeter::PeakSinceReset()
{
    return static_cast<size_t>(g_peak - g_base);
}

} // namespace QelPDFCoreLib::test
