// The buffers in which the library hands results to the host, released by
// OvkFreeBuffer. The library remembers the buffers it gave out, so that a
// pointer it never gave (or one already released) is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QelPennon {

// `size` bytes into *out: 0, or OVK_NTE_NO_MEMORY with *out unchanged.
int32_t AllocateOutputBuffer(void** out, size_t size);
// Releases a buffer given out before; false for any other pointer.
bool FreeOutputBuffer(void* buffer);

// The text up to its first NUL, then one NUL; an empty text is a null
// pointer. 0, or OVK_NTE_NO_MEMORY with *out unchanged.
int32_t CopyNarrowText(const std::string& text, char** out);
// The same as UTF-16.
int32_t CopyWideText(const std::wstring& text, char16_t** out);
// Exactly the bytes, their count in *outLength; none is a null pointer and 0.
int32_t CopyBytes(const std::vector<unsigned char>& bytes, unsigned char** out, int32_t* outLength);

} // namespace QelPennon
