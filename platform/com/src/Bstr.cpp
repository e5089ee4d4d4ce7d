#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qelcom {

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

BSTR Allocate(uint32_t byteLength) {
    // Prefix, the bytes, and a zero character (two bytes, plus one for odd lengths).
    auto* block = static_cast<uint8_t*>(std::calloc(1, kPrefix + size_t{byteLength} + 3));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &byteLength, kPrefix);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

} // namespace

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    if (length > (UINT32_MAX - 8) / 2)
        return nullptr;
    BSTR out = Allocate(length * 2);
    if (out != nullptr && text != nullptr)
        std::memcpy(out, text, size_t{length} * 2);
    return out;
}

BSTR SysAllocString(const char16_t* text) {
    if (text == nullptr)
        return nullptr;
    return SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringByteLen(const char* bytes, uint32_t length) {
    if (length > UINT32_MAX - 8)
        return nullptr;
    BSTR out = Allocate(length);
    if (out != nullptr && bytes != nullptr)
        std::memcpy(out, bytes, length);
    return out;
}

void SysFreeString(BSTR text) {
    if (text != nullptr)
        std::free(reinterpret_cast<uint8_t*>(text) - kPrefix);
}

uint32_t SysStringByteLen(BSTR text) {
    if (text == nullptr)
        return 0;
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<uint8_t*>(text) - kPrefix, kPrefix);
    return length;
}

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }

} // namespace qelcom
