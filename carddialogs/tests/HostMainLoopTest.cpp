// A host that runs GLib's default main loop itself (a Qt or GTK program)
// and stops the card dialogs from inside one of its callbacks: the GUI
// thread ends although the host's thread holds the default main context.

#include "carddialogs/CardDialogs.h"
#include "carddialogs/GUIThread.h"
#include "testsupport/Xvfb.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using namespace QelCardDialogs;

static ::testing::Environment* const xvfb =
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

namespace {

struct HostRun {
    GMainLoop* loop = nullptr;
    bool started = false;
    int answer = 0;
};

// The host's callback: the dialogs' whole life, as a PKCS#11 application
// initialises, uses and finalises the module while its loop dispatches.
gboolean UseTheDialogs(gpointer data)
{
    auto* run = static_cast<HostRun*>(data);
    run->started = Initialize();
    if (run->started) {
        run->answer = TheGUIThread().Call([] { return 7; });
        // Long enough for the GUI thread to be waiting on the context.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Shutdown();
    }
    g_main_loop_quit(run->loop);
    return G_SOURCE_REMOVE;
}

} // namespace

TEST(HostMainLoop, ShutdownFromTheHostsLoopEndsTheGuiThread)
{
    // A thread of its own, so that a hang fails by the deadline below.
    HostRun run;
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    std::thread host([&] {
        run.loop = g_main_loop_new(nullptr, FALSE);
        g_idle_add(UseTheDialogs, &run);
        g_main_loop_run(run.loop);
        g_main_loop_unref(run.loop);
        ended.set_value();
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "the GUI thread did not end while the host held the main context\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    host.join();
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.answer, 7);
    EXPECT_FALSE(IsInitialized());
    // And the dialogs start again afterwards.
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(TheGUIThread().Call([] { return 5; }), 5);
    Shutdown();
}
