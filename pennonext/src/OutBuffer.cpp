#include "OutBuffer.h"

#include "ExtText.h"

#include <platform/SecureWipe.h>

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace QelPennonExt {
namespace {

// Every buffer handed out and not yet released, with its size: a release
// wipes exactly that many bytes (results carry keys and signatures), and an
// address we did not hand out is left alone.
struct HandedOut {
    std::mutex mutex;
    std::unordered_map<void*, size_t> sizes;
};

HandedOut& Buffers()
{
    static auto* buffers = new HandedOut(); // outlives static destructors
    return *buffers;
}

} // namespace

int32_t AllocOutBuffer(size_t size, char** out)
{
    char* buffer = new (std::nothrow) char[size];
    if (buffer == nullptr)
        return static_cast<int32_t>(0x87820005);
    try {
        std::lock_guard<std::mutex> lock(Buffers().mutex);
        Buffers().sizes[buffer] = size;
    } catch (...) {
        delete[] buffer;
        return static_cast<int32_t>(0x87820005);
    }
    *out = buffer;
    return 0;
}

int32_t CopyOut(const char* text, char** out)
{
    if (text == nullptr || out == nullptr)
        return static_cast<int32_t>(0x87820011);
    return CopyOut(std::string(text), out);
}

int32_t CopyOut(const std::string& text, char** out)
{
    if (out == nullptr)
        return static_cast<int32_t>(0x87820011);
    char* buffer = nullptr;
    const int32_t status = AllocOutBuffer(text.size() + 1, &buffer);
    if (status != 0)
        return status;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *out = buffer;
    return 0;
}

int32_t CopyOutUtf8(const wchar_t* text, char** out)
{
    if (text == nullptr)
        return static_cast<int32_t>(0x87820011);
    return CopyOut(ToUtf8(text), out);
}

bool FreeOutBuffer(void* buffer)
{
    if (buffer == nullptr)
        return true;
    size_t size = 0;
    {
        std::lock_guard<std::mutex> lock(Buffers().mutex);
        const auto found = Buffers().sizes.find(buffer);
        if (found == Buffers().sizes.end())
            return false;
        size = found->second;
        Buffers().sizes.erase(found);
    }
    qelwin::SecureWipe(buffer, size);
    delete[] static_cast<char*>(buffer);
    return true;
}

} // namespace QelPennonExt
