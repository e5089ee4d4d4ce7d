#include "common/CoreResult.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace Tarnel::Core;

TEST(CoreResultName, NamesAndNumbers)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, "OK"},
        {1, "WARN_CARD_CONTAINER_NAME_CHANGED"},
        {2, "WARN_SPE_CANCELED_BY_USER"},
        {100, "ERR_NO_MEMORY"},
        {102, "ERR_SCARD_FCE_FAILED"},
        {103, "103"},
        {104, "ERR_BUFFER_TOO_SMALL"},
        {115, "ERR_CARD_NOT_PRESENT"},
        {127, "ERR_SPE_TIMEOUT_ELAPSED"},
        {128, "128"},
        {135, "135"},
        {3, "3"},
        {-1, "-1"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CoreResultName(c.code), c.name) << "code " << c.code;
}

TEST(CoreResultName, UnnamedTextIsPerThread)
{
    const char* mine = CoreResultName(131);
    std::string other;
    std::thread([&] { other = CoreResultName(134); }).join();
    EXPECT_STREQ(mine, "131");
    EXPECT_EQ(other, "134");
}

TEST(CoreResultLogLevel, Thresholds)
{
    const struct {
        int code;
        int level;
    } cases[] = {{0, 3}, {1, 2}, {2, 2}, {99, 2}, {-5, 2}, {100, 1}, {115, 1}, {135, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CoreResultLogLevel(c.code), c.level) << "code " << c.code;
}
