#include "common/DupPtr.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <utility>

namespace {

using BnPtr = qelstd::DupPtr<BIGNUM, BN_dup, BN_free>;

BnPtr Number(BN_ULONG value)
{
    BnPtr n(BN_new());
    EXPECT_EQ(BN_set_word(n.get(), value), 1);
    return n;
}

TEST(DupPtr, CopiesDuplicateAndNullStaysNull)
{
    const BnPtr original = Number(42);
    BnPtr copy(original);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(BN_cmp(copy.get(), original.get()), 0);

    BnPtr assigned = Number(7);
    assigned = original;
    EXPECT_NE(assigned.get(), original.get());
    EXPECT_EQ(BN_cmp(assigned.get(), original.get()), 0);

    const BnPtr empty;
    assigned = empty;
    EXPECT_FALSE(assigned);
    EXPECT_FALSE(BnPtr(empty));
}

TEST(DupPtr, SelfAssignmentKeepsTheObjectAndMovesTransferIt)
{
    BnPtr n = Number(5);
    BIGNUM* const held = n.get();
    BnPtr& same = n;
    n = same;
    EXPECT_EQ(n.get(), held);

    BnPtr moved(std::move(n));
    EXPECT_EQ(moved.get(), held);
    EXPECT_FALSE(n); // NOLINT(bugprone-use-after-move)

    BnPtr target = Number(9);
    target = std::move(moved);
    EXPECT_EQ(target.get(), held);

    BIGNUM* const released = target.release();
    EXPECT_EQ(released, held);
    EXPECT_FALSE(target);
    target.reset(released);
    EXPECT_EQ(target.get(), held);
    target.reset();
    EXPECT_FALSE(target);
}

} // namespace
