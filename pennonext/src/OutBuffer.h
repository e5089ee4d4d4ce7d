// Results of the C interface: new NUL-terminated buffers that the host
// releases with OvkxFreeBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QelPennonExt {

// A new buffer of `size` bytes in `out`; 0x87820005 when it cannot be had.
int32_t AllocOutBuffer(size_t size, char** out);
// A copy of the text with its terminating zero; 0x87820011 for a null text
// or output.
int32_t CopyOut(const char* text, char** out);
int32_t CopyOut(const std::string& text, char** out);
// The UTF-8 form of a wide text.
int32_t CopyOutUtf8(const wchar_t* text, char** out);
// Wipes and releases a buffer handed out above; false (nothing done) for an
// address that is not one of them. Null is ignored.
bool FreeOutBuffer(void* buffer);

} // namespace QelPennonExt
