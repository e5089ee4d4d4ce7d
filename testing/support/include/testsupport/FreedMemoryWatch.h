// Secrets left in freed memory. A test program linked with
// qel_test_freed_memory gets a global operator new and delete and a free()
// and realloc() of its own: while a FreedMemoryWatch lives, every block
// given back (operator delete, free() from any library, the old block of a
// realloc() that moves) is searched for the watched byte strings before it
// is freed. Only one watch at a time. With QEL_FREED_WATCH_TRACE set in
// the environment, the stack of each block found goes to standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

class FreedMemoryWatch {
public:
    explicit FreedMemoryWatch(const std::vector<uint8_t>& secret);
    // Each entry is one form of the secret (its UTF-8 bytes, its wide
    // characters, ...). Pass a vector made beforehand or returned by a
    // function: the copies a braced list makes are given back while the
    // watch already runs, and count.
    explicit FreedMemoryWatch(std::vector<std::vector<uint8_t>> forms);
    ~FreedMemoryWatch();
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

    // Freed blocks that held one of the forms since the watch began.
    int LeftBehind() const;
    // Copies of the forms anywhere in the process's readable memory now
    // (live blocks, stacks, freed memory not yet reused), other than the
    // watch's own (ProcessMemoryScan.cpp).
    int CopiesInProcess() const;

    // The bytes of a text as it lies in memory.
    static std::vector<uint8_t> Bytes(const std::string& text);
    static std::vector<uint8_t> Bytes(const std::wstring& text);
};

} // namespace TestSupport
