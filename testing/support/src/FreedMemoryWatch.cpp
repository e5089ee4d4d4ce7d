#include "testsupport/FreedMemoryWatch.h"
#include "testsupport/ProcessMemoryScan.h"

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace TestSupport {
namespace {

using Forms = std::vector<std::vector<uint8_t>>;

// Read with the compiler's atomic built-ins: the release functions run
// before the sanitizer has started, where no instrumented code may run.
const Forms* g_watched = nullptr;
std::atomic<int> g_leftBehind{0};
const bool g_trace = std::getenv("QEL_FREED_WATCH_TRACE") != nullptr;

__attribute__((no_sanitize_address)) const Forms* Watched()
{
    return __atomic_load_n(&g_watched, __ATOMIC_ACQUIRE);
}

__attribute__((no_sanitize_address)) void Inspect(void* block)
{
    const Forms* forms = Watched();
    if (block == nullptr || forms == nullptr)
        return;
    const auto* begin = static_cast<const uint8_t*>(block);
    const auto* end = begin + malloc_usable_size(block);
    for (const std::vector<uint8_t>& form : *forms) {
        if (!form.empty() && std::search(begin, end, form.begin(), form.end()) != end) {
            ++g_leftBehind;
            // QEL_FREED_WATCH_TRACE set: where each such block is given
            // back, on standard error.
            if (g_trace) {
                void* frames[32];
                backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
                static const char separator[] = "--\n";
                (void)!write(2, separator, sizeof separator - 1);
            }
            return;
        }
    }
}

} // namespace
} // namespace TestSupport

// The allocator's own release functions: the sanitizer's under ASan (which
// calls ours while it starts, before its shadow memory exists: nothing on
// this path may be instrumented), else glibc's.
#if defined(__SANITIZE_ADDRESS__)
extern "C" void __interceptor_free(void* block);
extern "C" void* __interceptor_realloc(void* block, size_t size);
#define QEL_REAL_FREE __interceptor_free
#define QEL_REAL_REALLOC __interceptor_realloc
#else
extern "C" void __libc_free(void* block);
extern "C" void* __libc_realloc(void* block, size_t size);
#define QEL_REAL_FREE __libc_free
#define QEL_REAL_REALLOC __libc_realloc
#endif

namespace TestSupport {
namespace {

__attribute__((no_sanitize_address)) void Release(void* block)
{
    Inspect(block);
    QEL_REAL_FREE(block);
}

} // namespace

FreedMemoryWatch::FreedMemoryWatch(const std::vector<uint8_t>& secret)
    : FreedMemoryWatch(std::vector<std::vector<uint8_t>>(1, secret))
{
}

FreedMemoryWatch::FreedMemoryWatch(std::vector<std::vector<uint8_t>> forms)
{
    g_leftBehind = 0;
    __atomic_store_n(&g_watched, new Forms(std::move(forms)), __ATOMIC_RELEASE);
}

FreedMemoryWatch::~FreedMemoryWatch()
{
    delete __atomic_exchange_n(&g_watched, static_cast<const Forms*>(nullptr), __ATOMIC_ACQ_REL);
}

int FreedMemoryWatch::LeftBehind() const { return g_leftBehind; }

int FreedMemoryWatch::CopiesInProcess() const
{
    const Forms* forms = Watched();
    if (forms == nullptr)
        return -1;
    std::vector<MemoryRange> own;
    for (const std::vector<uint8_t>& form : *forms)
        own.push_back({form.data(), form.size()});
    return CountInProcessMemory(*forms, own);
}

std::vector<uint8_t> FreedMemoryWatch::Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> FreedMemoryWatch::Bytes(const std::wstring& text)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    return std::vector<uint8_t>(begin, begin + text.size() * sizeof(wchar_t));
}

} // namespace TestSupport

// Every way a block goes back to the allocator passes the watch: free(),
// a realloc() that moves (done here as a copy and a free, so that the old
// block is seen before it goes) and operator delete.
extern "C" __attribute__((no_sanitize_address)) void free(void* block) noexcept
{
    TestSupport::Release(block);
}

extern "C" __attribute__((no_sanitize_address)) void* realloc(void* block, size_t size) noexcept
{
    if (TestSupport::Watched() == nullptr || block == nullptr)
        return QEL_REAL_REALLOC(block, size);
    if (size == 0) {
        TestSupport::Release(block);
        return nullptr;
    }
    const size_t used = malloc_usable_size(block);
    if (size <= used)
        return block;
    void* moved = std::malloc(size);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, used);
    TestSupport::Release(block);
    return moved;
}

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

// The nothrow form too (Qt's QML engine allocates with it and gives back
// with the plain delete): otherwise the sanitizers' allocator makes the
// block, and sees it go back through free().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}
