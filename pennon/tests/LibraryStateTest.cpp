// The home path given at start is kept whole, whatever its length.
#include "LibraryState.h"

#include <gtest/gtest.h>

using QelPennon::LibraryState;

TEST(LibraryStateTest, HomePathIsKeptWholeAndOnlyReplacedByAnotherPath)
{
    LibraryState& state = LibraryState::Instance();
    const std::u16string longPath = u"/opt/" + std::u16string(400, u'd') + u"/\u017Elu\u0165ou\u010Dk\u00FD";
    state.SetHomePath(longPath.c_str());
    EXPECT_EQ(state.GetHomePath(), longPath);
    state.SetHomePath(nullptr);
    state.SetHomePath(u"");
    EXPECT_EQ(state.GetHomePath(), longPath);
    state.SetHomePath(u"/home/user");
    EXPECT_EQ(state.GetHomePath(), u"/home/user");
}
