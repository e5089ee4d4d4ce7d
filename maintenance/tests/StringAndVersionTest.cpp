#include "maintenance/Version.h"

#include <common/QelContainers.h>

#include <gtest/gtest.h>

using namespace QelMaintenance;

namespace {

TEST(MaintenanceStrings, CompareByCodeUnits)
{
    using W = qelstd::QelBasicString<wchar_t>;
    using N = qelstd::QelBasicString<char>;
    EXPECT_EQ(W(L"").Compare(L""), 0);
    EXPECT_LT(W(L"").Compare(L"a"), 0);
    EXPECT_GT(W(L"a").Compare(L""), 0);
    EXPECT_LT(W(L"A").Compare(L"a"), 0);
    EXPECT_EQ(W(L"abc").Compare(L"abc"), 0);
    EXPECT_LT(W(L"ab").Compare(L"abc"), 0);
    EXPECT_GT(W(L"\u00e9").Compare(L"z"), 0);
    EXPECT_GT(N("\xc3").Compare("z"), 0); // unsigned, not signed char
    EXPECT_EQ(N("abc").Compare("abc"), 0);
}

TEST(MaintenanceStrings, SafeAtAndSafeEraseThrowOutOfBounds)
{
    std::vector<std::wstring> items{L"a", L"b", L"c"};
    EXPECT_EQ(qelstd::SafeAt(items, 2), L"c");
    qelstd::SafeErase(items, 1);
    EXPECT_EQ(items, (std::vector<std::wstring>{L"a", L"c"}));
    for (size_t index : {size_t(2), size_t(99)}) {
        try {
            qelstd::SafeErase(items, index);
            FAIL() << "no exception";
        } catch (const qelstd::QelException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 100);
            EXPECT_EQ(e.GetErrorDescription(), L"Out of bounds.");
        }
    }
    std::vector<unsigned char> empty;
    EXPECT_THROW(qelstd::SafeAt(empty, 0), qelstd::StdLibException);
}

TEST(MaintenanceVersions, CompareTable)
{
    struct Case {
        Version a, b;
        int expected;
    } cases[] = {
        {{2, 0, 0, 0}, {10, 0, 0, 0}, -1},
        {{1, 2}, {1, 2, 0, 0}, 0},
        {{1, 2, 0, 1}, {1, 2}, 1},
        {{1, 2}, {1, 2, 0, 1}, -1},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 0},
        {{1, 3}, {1, 2, 9, 9}, 1},
        {{}, {0, 0}, 0},
        {{1, 2, -1}, {1, 2}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected);
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected);
        EXPECT_EQ(IsVersionLessOrEqual(c.a, c.b), c.expected <= 0);
    }
    EXPECT_EQ(MakeVersion(1, 2, 3, 4), (Version{1, 2, 3, 4}));
}

} // namespace
