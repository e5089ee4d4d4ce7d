// Codes never stay behind in freed memory: this program replaces the global
// operator delete so that, while a test watches for a byte string, every
// block given back is searched for it first.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "core/AES.h"
#include "core/CMAC.h"
#include "core/SecureMessagingProvider.h"
#include "testsupport/Hex.h"

namespace {

const std::vector<uint8_t>* g_watched = nullptr;
std::atomic<int> g_leftBehind{0};

void Inspect(void* block)
{
    if (block == nullptr || g_watched == nullptr || g_watched->empty())
        return;
    const auto* begin = static_cast<const uint8_t*>(block);
    const auto* end = begin + malloc_usable_size(block);
    if (std::search(begin, end, g_watched->begin(), g_watched->end()) != end)
        ++g_leftBehind;
}

// Counts the freed blocks that still hold `secret` while it lives.
class Watch {
public:
    explicit Watch(const std::vector<uint8_t>& secret) : secret_(secret)
    {
        g_leftBehind = 0;
        g_watched = &secret_;
    }
    ~Watch() { g_watched = nullptr; }
    int LeftBehind() const { return g_leftBehind; }

private:
    std::vector<uint8_t> secret_;
};

} // namespace

void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept
{
    Inspect(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    Inspect(block);
    std::free(block);
}

using namespace Tarnel::Core;
using TestSupport::Hex;

// VERIFY with a PIN, CHANGE REFERENCE DATA with old and new PIN, RESET
// RETRY COUNTER with PUK and new PIN, short and extended: the secured
// commands carry them only encrypted, and no plain copy is left in memory
// given back.
TEST(FreedMemory, SecureMessagingLeavesNoCodeBehind)
{
    const std::vector<uint8_t> pin = Hex("3938373635343332");
    struct Case {
        const char* name;
        std::vector<uint8_t> command;
    };
    const Case cases[] = {
        {"verify", Hex("00200081 08 3938373635343332")},
        {"change", Hex("00240081 10 3938373635343332 3131313131313131")},
        {"reset with PUK", Hex("002C0081 10 3938373635343332 3232323232323232")},
        {"extended", Hex("00200081 000008 3938373635343332")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AES mac(AES::ModeCBC, Hex("F0E0D0C0B0A090807060504030201000"));
        SecureMessagingProvider provider(new AES(AES::ModeCBC, Hex("000102030405060708090A0B0C0D0E0F")),
                                         new CMAC(mac), Hex("00000000000000000000000000000010"));
        std::vector<uint8_t> secured;
        {
            Watch watch(pin);
            secured = provider.WrapCommand(c.command.data(), c.command.size());
            EXPECT_EQ(watch.LeftBehind(), 0) << "a plain copy of the code in freed memory";
        }
        EXPECT_EQ(std::search(secured.begin(), secured.end(), pin.begin(), pin.end()), secured.end());
    }
}
