#include "platform/CurlGlobal.h"

#include "platform/SecureWipe.h"

#include <curl/curl.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qelwin {
namespace {

void WipingFree(void* block)
{
    if (block == nullptr)
        return;
    SecureWipe(block, malloc_usable_size(block));
    std::free(block);
}

// Never grown in place: the old block is wiped before it goes.
void* WipingRealloc(void* block, size_t size)
{
    if (block == nullptr)
        return std::malloc(size);
    if (size == 0) {
        WipingFree(block);
        return nullptr;
    }
    const size_t used = malloc_usable_size(block);
    if (size <= used)
        return block;
    void* moved = std::malloc(size);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, used);
    WipingFree(block);
    return moved;
}

char* CopyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void* Malloc(size_t size) { return std::malloc(size); }

void* Calloc(size_t count, size_t size) { return std::calloc(count, size); }

} // namespace

void CurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, Malloc, WipingFree, WipingRealloc, CopyText, Calloc);
    });
}

} // namespace qelwin
