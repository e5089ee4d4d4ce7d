/*
 * Builds the output in one growing byte vector with offsets in place of pointers, since growth may
 * move the bytes; Deliver turns them into addresses.
 */
#include "DecodeArena.h"

#include <limits>

#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {

size_t DecodeArena::Reserve(size_t size) {
    constexpr size_t kAlign = alignof(void*);
    // Rounds up to the pointer size: with 8-byte pointers, 13 bytes in use give offset 16. The gap
    // is zeroed too.
    const size_t offset = (m_bytes.size() + kAlign - 1) / kAlign * kAlign;
    m_bytes.resize(offset + size, 0);
    return offset;
}

size_t DecodeArena::Copy(const void* data, size_t size) {
    const size_t offset = Reserve(size);
    if (size != 0)
        std::memcpy(m_bytes.data() + offset, data, size);
    return offset;
}

bool DecodeArena::Deliver(void* out, uint32_t* size) const {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (m_bytes.size() > std::numeric_limits<uint32_t>::max()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const uint32_t needed = static_cast<uint32_t>(m_bytes.size());
    if (out == nullptr) {
        *size = needed;
        return true;
    }
    // Nothing is written to `out` unless all of it fits.
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_MORE_DATA);
        return false;
    }
    if (reinterpret_cast<uintptr_t>(out) % alignof(void*) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto* base = static_cast<uint8_t*>(out);
    std::memcpy(base, m_bytes.data(), m_bytes.size());
    for (const Pointer& p : m_pointers) {
        // Addresses refer to the caller's buffer, so the result must not be moved bytewise
        // afterwards.
        uint8_t* target = base + p.target;
        std::memcpy(base + p.field, &target, sizeof target);
    }
    *size = needed;
    return true;
}

} // namespace qelwin
