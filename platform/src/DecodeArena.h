// The output of a decoder that lays out a Windows-shaped structure with
// pointers into the caller's buffer: built here with offsets, then copied
// into the buffer and its pointer fields set to addresses in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qelwin {

class DecodeArena {
public:
    // Room for `count` objects of T, zeroed, aligned to the pointer size;
    // its offset.
    template <class T>
    size_t Place(size_t count = 1) { return Reserve(sizeof(T) * count); }
    size_t Reserve(size_t size);
    // Copies bytes (a copy of a blob, a terminated text) into the arena.
    size_t Copy(const void* data, size_t size);
    size_t CopyText(const std::string& text) { return Copy(text.c_str(), text.size() + 1); }

    template <class T>
    void Set(size_t offset, const T& value) { std::memcpy(m_bytes.data() + offset, &value, sizeof value); }
    template <class T>
    T Get(size_t offset) const {
        T value;
        std::memcpy(&value, m_bytes.data() + offset, sizeof value);
        return value;
    }
    // The pointer field at `field` is to point at `target`.
    void Point(size_t field, size_t target) { m_pointers.push_back({field, target}); }

    size_t Size() const { return m_bytes.size(); }
    // The Windows size protocol: `*size` gets the size needed; with `out`
    // too small (or null for a size query) the call fails with
    // ERROR_MORE_DATA (none for a query), otherwise the bytes land in `out`
    // with their pointers set. `out` must be aligned for pointers.
    bool Deliver(void* out, uint32_t* size) const;

private:
    struct Pointer {
        size_t field;
        size_t target;
    };
    std::vector<uint8_t> m_bytes;
    std::vector<Pointer> m_pointers;
};

} // namespace qelwin
