// Two copies of the library in one process (another module's and ours)
// share the one toolkit: whichever starts first owns the thread, the other
// joins it, and the thread ends with the last user.

#include "PeerCopy.h"
#include "carddialogs/CardDialogs.h"
#include "carddialogs/GUIThread.h"
#include "testsupport/Xvfb.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace QelCardDialogs;

static ::testing::Environment* const xvfb =
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

namespace {

std::size_t OurCallThread()
{
    return TheGUIThread().Call([] { return std::hash<std::thread::id>()(std::this_thread::get_id()); });
}

} // namespace

TEST(SharedToolkit, JoinsTheOtherCopysThreadAndTheLastUserEndsIt)
{
    ASSERT_TRUE(qel_peer_start());
    const std::size_t peerThread = qel_peer_call_thread();
    ASSERT_TRUE(Initialize());
    EXPECT_FALSE(Initialize()) << "this copy already uses the toolkit";
    EXPECT_EQ(OurCallThread(), peerThread) << "no second GUI thread";

    // The starter leaves first: the thread goes on serving us.
    qel_peer_stop();
    EXPECT_FALSE(qel_peer_is_running());
    EXPECT_TRUE(IsInitialized());
    EXPECT_EQ(OurCallThread(), peerThread);
    Shutdown();
    EXPECT_FALSE(IsInitialized());

    // The toolkit is gone: a new start owns a fresh toolkit.
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(TheGUIThread().Call([] { return 5; }), 5);
    Shutdown();
}

TEST(SharedToolkit, TheJoinerLeavingFirstLeavesTheStarterRunning)
{
    ASSERT_TRUE(qel_peer_start());
    const std::size_t peerThread = qel_peer_call_thread();
    ASSERT_TRUE(Initialize());
    Shutdown();
    EXPECT_FALSE(IsInitialized());
    EXPECT_TRUE(qel_peer_is_running());
    EXPECT_EQ(qel_peer_call_thread(), peerThread);
    EXPECT_THROW(TheGUIThread().Call([] {}), std::runtime_error);
    qel_peer_stop();
    EXPECT_FALSE(qel_peer_is_running());

    // And the other way round: our copy starts, the peer joins.
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(qel_peer_start());
    EXPECT_EQ(qel_peer_call_thread(), OurCallThread());
    Shutdown();
    EXPECT_EQ(qel_peer_call_thread(), qel_peer_call_thread());
    qel_peer_stop();
    EXPECT_FALSE(IsInitialized());
}
