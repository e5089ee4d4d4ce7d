#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "common/CoreResult.h"
#include "core/LogonSession.h"
#include "core/PinCache.h"

using namespace Tarnel::Core;

namespace {

uint64_t g_session = 0;
uint64_t TestSession() { return g_session; }

// Runs the test with simulated logon sessions.
struct PinCacheFixture : ::testing::Test {
    PinCacheFixture() { SetLogonIdSource(&TestSession); }
    ~PinCacheFixture() override { SetLogonIdSource(nullptr); }

    static int Write(PinCache& c, const std::string& pin)
    {
        return c.Write(reinterpret_cast<const uint8_t*>(pin.data()), pin.size());
    }
    static int Rebind(PinCache& c, const std::string& pin)
    {
        return c.Rebind(reinterpret_cast<const uint8_t*>(pin.data()), pin.size());
    }
    static std::pair<int, std::string> Read(const PinCache& c, size_t size = 16)
    {
        uint8_t buffer[32];
        std::memset(buffer, 0xAA, sizeof buffer);
        const int rv = c.Read(buffer, &size);
        return {rv, rv == OK ? std::string(reinterpret_cast<char*>(buffer), size) : std::string()};
    }
};

} // namespace

TEST_F(PinCacheFixture, ResultTable)
{
    struct Step {
        uint64_t session;
        char op; // W write, R read, B rebind, C clear
        std::string pin;
        int expected;
        std::string readBack;
        size_t readSize = 16;
    };
    const Step steps[] = {
        {1, 'R', "", ERR_PIN_CACHE_EMPTY, ""},
        {1, 'R', "", ERR_PIN_CACHE_EMPTY, "", 0},
        {1, 'B', "1234", ERR_PIN_CACHE_EMPTY, ""},
        {1, 'W', "", ERR_INVALID_PARAMETER, ""},
        {1, 'W', std::string(17, '9'), ERR_BUFFER_TOO_SMALL, ""},
        {1, 'W', std::string(16, '7'), OK, ""},
        {1, 'R', "", OK, std::string(16, '7')},
        {1, 'W', std::string(17, '9'), ERR_BUFFER_TOO_SMALL, ""},
        {1, 'R', "", OK, std::string(16, '7')}, // old PIN still there
        {1, 'W', "1234", OK, ""},
        {1, 'R', "", ERR_BUFFER_TOO_SMALL, "", 0},
        {1, 'R', "", ERR_BUFFER_TOO_SMALL, "", 3},
        {1, 'R', "", OK, "1234", 4},
        {2, 'R', "", ERR_PIN_CACHE_ACCESS_DENIED, ""}, // another logon session
        {1, 'R', "", OK, "1234"},                      // the first still reads it
        {2, 'B', "1235", ERR_PIN_CACHE_WRONG_PIN, ""},
        {2, 'B', "12345", ERR_PIN_CACHE_WRONG_PIN, ""},
        {2, 'B', std::string(17, '1'), ERR_BUFFER_TOO_SMALL, ""},
        {2, 'B', "1234", OK, ""}, // the caller who knows the PIN takes it over
        {2, 'R', "", OK, "1234"},
        {1, 'R', "", ERR_PIN_CACHE_ACCESS_DENIED, ""},
        {0, 'R', "", ERR_PIN_CACHE_ACCESS_DENIED, ""}, // no session found
        {0, 'W', "5678", OK, ""},
        {0, 'R', "", ERR_PIN_CACHE_ACCESS_DENIED, ""},
        {1, 'C', "", OK, ""},
        {1, 'R', "", ERR_PIN_CACHE_EMPTY, ""},
    };
    PinCache cache;
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(index++) + " " + s.op);
        g_session = s.session;
        switch (s.op) {
        case 'W':
            EXPECT_EQ(Write(cache, s.pin), s.expected);
            break;
        case 'B':
            EXPECT_EQ(Rebind(cache, s.pin), s.expected);
            break;
        case 'C':
            cache.Clear();
            EXPECT_FALSE(cache.HasPin());
            break;
        case 'R': {
            auto [rv, pin] = Read(cache, s.readSize);
            EXPECT_EQ(rv, s.expected);
            EXPECT_EQ(pin, s.readBack);
            break;
        }
        }
    }
}

TEST_F(PinCacheFixture, HasPinIgnoresTheSessionAndFailuresLeaveOutputsAlone)
{
    PinCache cache;
    g_session = 1;
    ASSERT_EQ(Write(cache, "0000"), OK);
    g_session = 2;
    EXPECT_TRUE(cache.HasPin());
    uint8_t buffer[4] = {9, 9, 9, 9};
    size_t size = sizeof buffer;
    EXPECT_EQ(cache.Read(buffer, &size), ERR_PIN_CACHE_ACCESS_DENIED);
    EXPECT_EQ(size, sizeof buffer);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(cache.Read(nullptr, &size), ERR_INVALID_PARAMETER);
    EXPECT_EQ(cache.Read(buffer, nullptr), ERR_INVALID_PARAMETER);

    PinCache moved(std::move(cache));
    EXPECT_TRUE(moved.HasPin());
}

TEST(LogonSession, SystemSessionIsStableAndNotZero)
{
    const uint64_t id = GetCurrentLogonId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetCurrentLogonId(), id);
}
