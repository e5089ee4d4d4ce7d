#include "testsupport/FreedMemoryWatch.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace TestSupport {
namespace {

std::atomic<const std::vector<std::vector<uint8_t>>*> g_watched{nullptr};
std::atomic<int> g_leftBehind{0};

void Inspect(void* block)
{
    const std::vector<std::vector<uint8_t>>* forms = g_watched.load();
    if (block == nullptr || forms == nullptr)
        return;
    const auto* begin = static_cast<const uint8_t*>(block);
    const auto* end = begin + malloc_usable_size(block);
    for (const std::vector<uint8_t>& form : *forms) {
        if (!form.empty() && std::search(begin, end, form.begin(), form.end()) != end) {
            ++g_leftBehind;
            return;
        }
    }
}

using FreeFunction = void (*)(void*);
using ReallocFunction = void* (*)(void*, size_t);

// The allocator's own free and realloc (libc's, or the sanitizer's under
// ASan), looked up once before main.
FreeFunction g_free = nullptr;
ReallocFunction g_realloc = nullptr;

__attribute__((constructor(101))) void FindAllocator()
{
    if (!g_free)
        g_free = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    if (!g_realloc)
        g_realloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
}

void Release(void* block)
{
    Inspect(block);
    if (!g_free)
        FindAllocator();
    // A block given back while the lookup itself runs stays allocated.
    if (g_free)
        g_free(block);
}

} // namespace

FreedMemoryWatch::FreedMemoryWatch(const std::vector<uint8_t>& secret)
    : FreedMemoryWatch(std::vector<std::vector<uint8_t>>(1, secret))
{
}

FreedMemoryWatch::FreedMemoryWatch(std::vector<std::vector<uint8_t>> forms)
{
    g_leftBehind = 0;
    g_watched = new std::vector<std::vector<uint8_t>>(std::move(forms));
}

FreedMemoryWatch::~FreedMemoryWatch()
{
    delete g_watched.exchange(nullptr);
}

int FreedMemoryWatch::LeftBehind() const { return g_leftBehind; }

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
extern "C" void free(void* block) noexcept
{
    TestSupport::Release(block);
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
    if (TestSupport::g_watched.load() == nullptr || block == nullptr) {
        if (!TestSupport::g_realloc)
            TestSupport::FindAllocator();
        return TestSupport::g_realloc(block, size);
    }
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
