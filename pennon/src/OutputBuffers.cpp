/*
 * Allocates the buffers handed to the host and remembers their addresses in a set under g_mutex.
 * For non-empty input the Copy functions get memory from AllocateOutputBuffer first and write the
 * outputs after that succeeds. FreeOutputBuffer accepts only an address still in the set. Empty
 * input gives a null pointer with status 0, so success does not promise a buffer.
 */
#include "OutputBuffers.h"

#include "OvkStatus.h"

#include <platform/TextConv.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

namespace QelPennon {
namespace {

std::mutex g_mutex;

std::unordered_set<void*>& GivenBuffers()
{
    static std::unordered_set<void*> buffers;
    return buffers;
}

} // namespace

int32_t AllocateOutputBuffer(void** out, size_t size)
{
    try {
        auto* buffer = new unsigned char[size];
        try {
            std::lock_guard<std::mutex> lock(g_mutex);
            // The insert can itself throw; the new buffer is then freed before the rethrow, so a
            // bad_alloc here ends as OVK_NTE_NO_MEMORY without a leak.
            GivenBuffers().insert(buffer);
        } catch (...) {
            delete[] buffer;
            throw;
        }
        *out = buffer;
        return 0;
    } catch (const std::bad_alloc&) {
        return OVK_NTE_NO_MEMORY;
    }
}

bool FreeOutputBuffer(void* buffer)
{
    if (buffer == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Erasing under the lock settles who frees: of two calls with the same pointer, one finds
        // it and reaches delete[], the other returns false.
        if (GivenBuffers().erase(buffer) == 0)
            return false;
    }
    delete[] static_cast<unsigned char*>(buffer);
    return true;
}

int32_t CopyNarrowText(const std::string& text, char** out)
{
    // strlen stops at an embedded NUL: five characters with a NUL in third place give length 2 and
    // a buffer of 3 bytes.
    const size_t length = std::strlen(text.c_str());
    if (length == 0) {
        *out = nullptr;
        return 0;
    }
    void* buffer = nullptr;
    const int32_t status = AllocateOutputBuffer(&buffer, length + 1);
    if (status != 0)
        return status;
    std::memcpy(buffer, text.c_str(), length + 1);
    *out = static_cast<char*>(buffer);
    return 0;
}

int32_t CopyWideText(const std::wstring& text, char16_t** out)
{
    const std::optional<std::u16string> utf16 = qelwin::WideToUtf16(text.c_str());
    if (!utf16)
        return OVK_NTE_FAIL;
    const size_t length = std::char_traits<char16_t>::length(utf16->c_str());
    if (length == 0) {
        *out = nullptr;
        return 0;
    }
    void* buffer = nullptr;
    const int32_t status = AllocateOutputBuffer(&buffer, (length + 1) * sizeof(char16_t));
    if (status != 0)
        return status;
    std::memcpy(buffer, utf16->c_str(), (length + 1) * sizeof(char16_t));
    *out = static_cast<char16_t*>(buffer);
    return 0;
}

int32_t CopyBytes(const std::vector<unsigned char>& bytes, unsigned char** out, int32_t* outLength)
{
    if (bytes.empty()) {
        *out = nullptr;
        *outLength = 0;
        return 0;
    }
    // The count goes out as int32_t, so more than 2147483647 bytes could not be reported and are
    // refused before allocating.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return OVK_NTE_NO_MEMORY;
    void* buffer = nullptr;
    const int32_t status = AllocateOutputBuffer(&buffer, bytes.size());
    if (status != 0)
        return status;
    std::memcpy(buffer, bytes.data(), bytes.size());
    *out = static_cast<unsigned char*>(buffer);
    *outLength = static_cast<int32_t>(bytes.size());
    return 0;
}

} // namespace QelPennon
