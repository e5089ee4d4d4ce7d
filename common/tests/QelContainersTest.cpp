/*
 * Checks that the containers' at() and the vector iterator report a bad position by throwing
 * StdLibException with number 100 and an empty message. Both tests share one helper that catches
 * the exception and checks it.
 */
#include "common/QelContainers.h"

#include <gtest/gtest.h>

using namespace qelstd;

namespace {
template <typename F>
void ExpectOutOfBounds(F&& f)
{
    try {
        f();
        FAIL() << "no exception";
    } catch (const StdLibException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 100);
        EXPECT_TRUE(e.GetErrorMessage().empty());
    }
}
} // namespace

TEST(QelContainers, CheckedAt)
{
    const unsigned char bytes[] = {1, 2, 3};
    QelArray<unsigned char> array(bytes, sizeof bytes);
    EXPECT_EQ(array.at(2), 3);
    ExpectOutOfBounds([&] { array.at(3); });
    ExpectOutOfBounds([] { QelArray<unsigned char>().at(0); });

    QelVector<int> vector{10, 20};
    EXPECT_EQ(vector.at(1), 20);
    ExpectOutOfBounds([&] { vector.at(2); });
    const QelVector<int>& constVector = vector;
    // The largest possible index: a bounds check that added one to it would wrap round to 0.
    ExpectOutOfBounds([&] { constVector.at(static_cast<size_t>(-1)); });

    QelBasicString<wchar_t> text(L"ab");
    EXPECT_EQ(text.at(1), L'b');
    ExpectOutOfBounds([&] { text.at(2); });
}

TEST(QelContainers, VectorIterator)
{
    QelVector<int> vector{1, 2, 3};
    QelVectorIterator<int> it(vector);
    vector.clear(); // the iterator keeps its own copy
    int sum = 0;
    while (it.HasNext())
        sum += it.Next();
    EXPECT_EQ(sum, 6);
    // Running past the end throws and does not spoil the iterator: Reset goes back to the first
    // element.
    ExpectOutOfBounds([&] { it.Next(); });
    it.Reset();
    EXPECT_TRUE(it.HasNext());
    EXPECT_EQ(it.Next(), 1);
}
