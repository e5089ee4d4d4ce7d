/*
 * Initialises libcurl once per process, with memory functions that wipe what is freed.
 */
#include "platform/CurlGlobal.h"

#include "platform/WipingAllocator.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qelwin {
namespace {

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
        // libcurl frees through qel_wiping_free whatever these functions allocate, so they must
        // stay one matching set on the same heap.
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, Malloc, qel_wiping_free, qel_wiping_realloc, CopyText, Calloc);
    });
}

} // namespace qelwin
