// The watch itself: it sees every way a block goes back, and a wiped block
// passes it.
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

} // namespace
