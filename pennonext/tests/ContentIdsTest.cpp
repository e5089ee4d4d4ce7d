// The first IDs of a process: a program of its own, so that no other test
// has taken a number before.
#include "CipherSessionStore.h"
#include "ContentStore.h"

#include <gtest/gtest.h>

TEST(ContentIdsTest, CountersStartAtZeroAndAreSeparate)
{
    EXPECT_EQ(QelPennonExt::NewContentId(), "OVKX_0");
    EXPECT_EQ(QelPennonExt::NewContentId(), "OVKX_1");
    EXPECT_EQ(QelPennonExt::NewSessionId(), "OVKX_S0");
    EXPECT_EQ(QelPennonExt::NewContentId(), "OVKX_2");
    EXPECT_EQ(QelPennonExt::NewSessionId(), "OVKX_S1");
}
