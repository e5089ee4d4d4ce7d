// The watch itself: it sees every way a block goes back, and a wiped block
// passes it; its scan of the process finds the copies that live wherever
// they lie (heap, mappings, stacks and arenas of other threads), and not its
// own.
#include "testsupport/FreedMemoryWatch.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using TestSupport::FreedMemoryWatch;

namespace {

const std::string kSecret = "a secret that no other block holds";

// A block of the allocator's holding the secret.
char* Filled()
{
    auto* block = static_cast<char*>(std::malloc(kSecret.size()));
    std::memcpy(block, kSecret.data(), kSecret.size());
    return block;
}

// Opaque to the compiler, so that it keeps the wipe before a free.
void (*volatile g_wipe)(void*, int, size_t) = [](void* p, int c, size_t n) { std::memset(p, c, n); };

TEST(FreedMemoryWatch, SeesEveryRelease)
{
    const struct {
        const char* name;
        std::function<void()> release;
        int leftBehind;
    } rows[] = {
        {"free", [] { std::free(Filled()); }, 1},
        {"delete", [] { delete new std::string(kSecret); }, 1},
        // The moved copy is wiped: only the old block counts.
        {"realloc that moves",
         [] {
             void* moved = std::realloc(Filled(), 1 << 20);
             g_wipe(moved, 0, kSecret.size());
             std::free(moved);
         },
         1},
        {"wiped before free",
         [] {
             char* block = Filled();
             g_wipe(block, 0, kSecret.size());
             std::free(block);
         },
         0},
    };
    const std::vector<uint8_t> secret = FreedMemoryWatch::Bytes(kSecret);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int leftBehind = -1;
        {
            FreedMemoryWatch watch(secret);
            row.release();
            leftBehind = watch.LeftBehind();
        }
        EXPECT_EQ(leftBehind, row.leftBehind);
    }
}

// The secret with its letters in upper case, made at run time: the program's
// own constants do not hold it. As characters of `Unit`: its bytes, or its
// wide (UTF-32) characters.
template <typename Unit>
void WriteUpper(Unit* to)
{
    for (size_t i = 0; i < kSecret.size(); ++i)
        to[i] = static_cast<Unit>(kSecret[i] ^ (kSecret[i] >= 'a' && kSecret[i] <= 'z' ? 0x20 : 0));
}

std::vector<std::vector<uint8_t>> UpperForms()
{
    std::vector<std::vector<uint8_t>> forms(2);
    forms[0].resize(kSecret.size());
    WriteUpper(forms[0].data());
    std::wstring wide(kSecret.size(), L'\0');
    WriteUpper(&wide[0]);
    forms[1] = FreedMemoryWatch::Bytes(wide);
    g_wipe(&wide[0], 0, wide.size() * sizeof(wchar_t));
    return forms;
}

// Scans while `memory` holds one copy of the secret's wide form
// (wiped afterwards); what the scan counted.
int CountWhileHeld(const FreedMemoryWatch& watch, wchar_t* memory)
{
    WriteUpper(memory);
    const int found = watch.CopiesInProcess();
    g_wipe(memory, 0, kSecret.size() * sizeof(wchar_t));
    return found;
}

// A thread that holds the copy on its own stack, or in a block of its own
// arena, while the first thread scans.
int CountHeldByAnotherThread(const FreedMemoryWatch& watch, bool onItsHeap)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool written = false, scanned = false;
    std::thread holder([&] {
        wchar_t onStack[64];
        wchar_t* memory = onItsHeap ? static_cast<wchar_t*>(std::malloc(sizeof onStack)) : onStack;
        WriteUpper(memory);
        std::unique_lock<std::mutex> lock(mutex);
        written = true;
        changed.notify_all();
        changed.wait(lock, [&] { return scanned; });
        g_wipe(memory, 0, sizeof onStack);
        if (onItsHeap)
            std::free(memory);
    });
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return written; });
    const int found = watch.CopiesInProcess();
    scanned = true;
    changed.notify_all();
    lock.unlock();
    holder.join();
    return found;
}

TEST(FreedMemoryWatch, ItsScanFindsTheLiveCopiesButNotItsOwn)
{
    FreedMemoryWatch watch(UpperForms());
    EXPECT_EQ(watch.CopiesInProcess(), 0);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const struct {
        const char* place;
        std::function<int()> count;
    } rows[] = {
        {"a heap block",
         [&] {
             auto* block = static_cast<wchar_t*>(std::malloc(kSecret.size() * sizeof(wchar_t)));
             const int found = CountWhileHeld(watch, block);
             std::free(block);
             return found;
         }},
        // A block of its own mapping, which the kernel may join with the
        // scan's buffer mapped next.
        {"a block mapped of its own",
         [&] {
             auto* block = static_cast<wchar_t*>(std::malloc(size_t(4) << 20));
             const int found = CountWhileHeld(watch, block + (size_t(4) << 20) / sizeof(wchar_t) - 64);
             std::free(block);
             return found;
         }},
        {"this thread's stack",
         [&] {
             wchar_t onStack[64];
             return CountWhileHeld(watch, onStack);
         }},
        {"another thread's stack", [&] { return CountHeldByAnotherThread(watch, false); }},
        {"another thread's arena", [&] { return CountHeldByAnotherThread(watch, true); }},
        {"a mapping made read-only",
         [&] {
             void* mapped = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             if (mapped == MAP_FAILED)
                 return -1;
             WriteUpper(static_cast<wchar_t*>(mapped));
             mprotect(mapped, page, PROT_READ);
             const int found = watch.CopiesInProcess();
             munmap(mapped, page);
             return found;
         }},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.count(), 1) << row.place;
    // Both forms, in ASCII on the heap and wide on the stack.
    auto* block = static_cast<uint8_t*>(std::malloc(kSecret.size()));
    WriteUpper(block);
    wchar_t onStack[64];
    EXPECT_EQ(CountWhileHeld(watch, onStack), 2);
    g_wipe(block, 0, kSecret.size());
    std::free(block);
}

} // namespace
