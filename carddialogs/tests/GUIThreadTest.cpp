// The GUI thread: start and stop, the queue, carrying results and exceptions
// back, and many callers at once.

#include "carddialogs/CardDialogs.h"
#include "carddialogs/Dialogs.h"
#include "carddialogs/GUIThread.h"
#include "carddialogs/MessageBox.h"
#include "TestSeam.h"
#include "support/CaptureLogger.h"
#include "testsupport/Xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace QelCardDialogs;
using namespace std::chrono_literals;

// These tests drive one GUI thread shared by the whole process through Initialize, Shutdown, Call
// and PostTask. Each test starts the thread and must leave it stopped, because a later test may
// begin by expecting the stopped state. Call hands a result or exception back to its caller, while
// PostTask only queues a pointer to a function. The environment is registered during static
// initialization, before the tests run, and GoogleTest owns and deletes it.
static ::testing::Environment* const xvfb =
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

namespace {

// The tests compare these texts exactly. The first is expected when no thread is serving, the
// second while a stop is queued but not finished.
const char* const NotInitialized = "GUI library not initialized";
const char* const BeingDisposed = "GUI library is being disposed, cannot add new tasks";

// Returns the message by value, since the exception is gone once the handler ends. Exceptions not
// derived from std::runtime_error pass through and fail the test.
template <typename Call>
std::string RuntimeErrorOf(Call call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Derives directly from std::exception, so the test using it passes only if the exact type
// survives the trip between threads.
class CustomError : public std::exception {
public:
    const char* what() const noexcept override { return "custom failure"; }
};

} // namespace

// Whoever posts while the thread is being stopped is refused, never left
// waiting with a task that no thread will run.
TEST(GUIThread, PostingWhileStoppingIsRefused)
{
    ASSERT_TRUE(Initialize());
    std::string posted;
    std::function<void()> task = [] {};
    // The hook captures locals by reference, so it must be cleared before this test returns.
    Testing::SetStoppedHook([&] { posted = RuntimeErrorOf([&] { TheGUIThread().PostTask(&task); }); });
    Shutdown();
    Testing::SetStoppedHook(nullptr);
    EXPECT_EQ(posted, NotInitialized);
    // A new start finds an empty queue and works.
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(TheGUIThread().Call([] { return 7; }), 7);
    Shutdown();
}

TEST(GUIThread, StartsOnceAndStopsAgain)
{
    // Holds only if every earlier test in the process has shut the thread down.
    EXPECT_FALSE(IsInitialized());
    ASSERT_TRUE(Initialize());
    EXPECT_TRUE(IsInitialized());
    EXPECT_FALSE(Initialize()) << "a second start must not start another thread";
    EXPECT_TRUE(IsInitialized());
    Shutdown();
    EXPECT_FALSE(IsInitialized());
    Shutdown(); // nothing to stop: no effect
    EXPECT_FALSE(IsInitialized());

    // A new start gets a new toolkit instance that works.
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(TheGUIThread().Call([]() { return 7; }), 7);
    Shutdown();
}

TEST(GUIThread, CallsBeforeStartAndAfterStopAreRefused)
{
    EXPECT_EQ(RuntimeErrorOf([] { MessageBox("text", "caption", Ok); }), NotInitialized);
    EXPECT_EQ(RuntimeErrorOf([] { PinDialog dialog; }), NotInitialized);
    ASSERT_TRUE(Initialize());
    {
        // The inner scope makes the handle's destructor run after Shutdown.
        PinPadDialog prompt;
        prompt.SetText("Enter the PIN on the reader");
        Shutdown();
        EXPECT_EQ(RuntimeErrorOf([&] { prompt.SetText("again"); }), NotInitialized);
        EXPECT_EQ(RuntimeErrorOf([&] { prompt.GetResult(); }), NotInitialized);
        // Destroying the handle now must not throw.
    }
    EXPECT_EQ(RuntimeErrorOf([] { TheGUIThread().Call([] {}); }), NotInitialized);
}

TEST(GUIThread, QueuedTasksRunBeforeStopAndLaterOnesAreRefused)
{
    ASSERT_TRUE(Initialize());
    std::atomic<bool> blockerStarted{false};
    std::atomic<bool> release{false};
    // Call blocks until its task is done, so the blocker needs a thread of its own.
    std::thread blocked([&] {
        TheGUIThread().Call([&] {
            // Set inside the task, so the wait below ends only when the GUI thread is really
            // occupied.
            blockerStarted = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
        });
    });
    while (!blockerStarted)
        std::this_thread::sleep_for(1ms);

    // Queued while the GUI thread is busy, before the stop.
    static std::atomic<int> queuedRuns{0};
    // Static because PostTask takes a pointer, and the loop below may queue this same function
    // many times.
    static std::function<void()> queued = [] { ++queuedRuns; };
    // The static counter keeps its value if the test is repeated in one process.
    queuedRuns = 0;
    TheGUIThread().PostTask(&queued);

    std::thread stopper([] { Shutdown(); });
    // Wait until the stop marker is queued: from then on, tasks are refused.
    std::string refusal;
    // Gives up after 5000 accepted posts, at least five seconds; refusal is then still empty and
    // the check below fails.
    for (int i = 0; i < 5000 && refusal.empty(); ++i) {
        try {
            TheGUIThread().PostTask(&queued);
            std::this_thread::sleep_for(1ms);
        } catch (const std::runtime_error& e) {
            refusal = e.what();
        }
    }
    EXPECT_EQ(refusal, BeingDisposed);
    EXPECT_EQ(RuntimeErrorOf([] { Shutdown(); }), BeingDisposed) << "a second stop while the first waits";
    EXPECT_EQ(RuntimeErrorOf([] { MessageBox("text", "caption", Ok); }), BeingDisposed);

    // Must precede both joins: the blocker spins until this is set, and the stop waits behind it.
    release = true;
    blocked.join();
    stopper.join();
    // At least 1, not exactly 1, because posts accepted by the loop may run too.
    EXPECT_GE(queuedRuns.load(), 1) << "a task queued before the stop must still run";
    EXPECT_FALSE(IsInitialized());
}

TEST(GUIThread, ExceptionsReachTheCallerWithTypeAndMessage)
{
    ASSERT_TRUE(Initialize());
    try {
        // The explicit int return type is needed because a body that only throws would be deduced
        // as void.
        TheGUIThread().Call([]() -> int { throw std::out_of_range("index 9 of 3"); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "index 9 of 3");
    }
    EXPECT_THROW(TheGUIThread().Call([] { throw CustomError(); }), CustomError);
    try {
        TheGUIThread().Call([] { throw 42; });
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
    // The thread goes on serving calls.
    EXPECT_EQ(TheGUIThread().Call([] { return std::string("still running"); }), "still running");
    Shutdown();
}

TEST(GUIThread, TaskExceptionsAreLoggedAndSwallowed)
{
    auto* log = QelCardDialogsTest::CaptureLogger::Install();
    ASSERT_TRUE(Initialize());
    static std::function<void()> failingStd = [] { throw std::runtime_error("broken task"); };
    static std::function<void()> failingOther = [] { throw 1; };
    TheGUIThread().PostTask(&failingStd);
    TheGUIThread().PostTask(&failingOther);
    // A result here shows that the thread survived both failing tasks.
    EXPECT_EQ(TheGUIThread().Call([] { return 1; }), 1);
    Shutdown();
    // Counted after Shutdown, when tasks queued before the stop have run.
    EXPECT_EQ(log->Count("2 Caught std::exception in GUI thread: broken task"), 1);
    EXPECT_EQ(log->Count("2 Caught exception in GUI thread"), 1);
}

TEST(GUIThread, ManyThreadsCallingAtOnceAllComplete)
{
    ASSERT_TRUE(Initialize());
    constexpr int Threads = 16;
    constexpr int CallsEach = 40;
    std::atomic<int> onGuiThread{0};
    // Deliberately not atomic: if tasks overlapped, increments could be lost and the total would
    // fall short.
    int counter = 0; // touched only on the GUI thread
    std::vector<std::thread> callers;
    for (int t = 0; t < Threads; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < CallsEach; ++i) {
                const int echoed = TheGUIThread().Call([&, i] {
                    if (TheGUIThread().IsGuiThread())
                        ++onGuiThread;
                    ++counter;
                    // Unique per call, as i stays below 1000: t = 3 and i = 7 give 3007. A result
                    // delivered to the wrong caller would show.
                    return t * 1000 + i;
                });
                EXPECT_EQ(echoed, t * 1000 + i);
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    // 16 * 40 = 640. The joins above make the plain read well ordered.
    EXPECT_EQ(counter, Threads * CallsEach);
    EXPECT_EQ(onGuiThread.load(), Threads * CallsEach);
    Shutdown();
}

TEST(GUIThread, CallsFromTheGuiThreadItselfAreRefused)
{
    ASSERT_TRUE(Initialize());
    // The inner call would wait for the very thread it occupies. Its exception travels through the
    // outer Call to the test.
    EXPECT_THROW(TheGUIThread().Call([] { TheGUIThread().Call([] {}); }), GuiThreadReentryError);
    EXPECT_THROW(TheGUIThread().Call([] { MessageBox("text", "caption", Ok); }), GuiThreadReentryError);
    EXPECT_THROW(TheGUIThread().Call([] { Shutdown(); }), GuiThreadReentryError);
    // The refused Shutdown must leave the thread running.
    EXPECT_TRUE(IsInitialized());
    Shutdown();
}
