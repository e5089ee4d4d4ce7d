// A search of the whole readable memory of this process (/proc/self/maps,
// read through /proc/self/mem) for byte strings: what a secret leaves in
// live blocks, stacks and freed memory that nothing overwrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport {

struct MemoryRange {
    const void* begin;
    size_t size;
};

// How many places hold one of `forms`, not counting those that lie within
// one of `own` (the caller's own copies of them); -1 when the process's
// memory cannot be read. The scan reads through a buffer of its own,
// outside the process's heap, and wipes it afterwards; every other byte of
// every readable mapping is searched.
int CountInProcessMemory(const std::vector<std::vector<uint8_t>>& forms, const std::vector<MemoryRange>& own);

} // namespace TestSupport
