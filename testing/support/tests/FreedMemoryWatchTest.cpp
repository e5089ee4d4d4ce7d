// The watch itself: it sees every way a block goes back, and a wiped block
// passes it; its scan of the process finds the copies that live, and not its
// own.
#include "testsupport/FreedMemoryWatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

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
// own constants do not hold it.
void WriteUpper(uint8_t* to)
{
    for (size_t i = 0; i < kSecret.size(); ++i)
        to[i] = static_cast<uint8_t>(kSecret[i] ^ (kSecret[i] >= 'a' && kSecret[i] <= 'z' ? 0x20 : 0));
}

TEST(FreedMemoryWatch, ItsScanFindsTheLiveCopiesButNotItsOwn)
{
    std::vector<std::vector<uint8_t>> forms(1, std::vector<uint8_t>(kSecret.size()));
    WriteUpper(forms[0].data());
    FreedMemoryWatch watch(std::move(forms));
    EXPECT_EQ(watch.CopiesInProcess(), 0);

    auto* block = static_cast<uint8_t*>(std::malloc(kSecret.size()));
    WriteUpper(block);
    uint8_t onStack[64];
    WriteUpper(onStack);
    EXPECT_EQ(watch.CopiesInProcess(), 2);
    g_wipe(onStack, 0, sizeof onStack);
    g_wipe(block, 0, kSecret.size());
    EXPECT_EQ(watch.CopiesInProcess(), 0);
    std::free(block);
}

} // namespace
