// A card-profile test over an opened card with the PIN verified, run once
// per card type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/CoreResult.h"
#include "ProfileTestCards.h"

namespace profiletest {

class LoggedInProfileTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        type = GetParam();
        t = MakePair(type, Image(type));
        ASSERT_EQ(t.pair->OpenCard(), OK);
        ASSERT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    }
    void TearDown() override
    {
        if (t.pair)
            t.pair->CloseCard();
    }
    int type = 0;
    TestPair t;
};

} // namespace profiletest
