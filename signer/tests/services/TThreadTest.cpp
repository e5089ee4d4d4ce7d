#include "signer/services/TThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kDeadlineMs = 5000;

// What the body of the test worker uses: shared with the running thread, so
// it outlives the worker object when the owner gives up waiting.
struct WorkState {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    std::string result;
};

class TestWorker : public TThread {
public:
    explicit TestWorker(std::shared_ptr<WorkState> state) : TThread(u"TestWorker"), state_(std::move(state)) {}
    bool Start(bool suspended) override {
        return Create(suspended, [state = state_] {
            ++state->runs;
            state->released.wait();
            state->result.assign(1000, 'r');
        });
    }

private:
    std::shared_ptr<WorkState> state_;
};

// A body that ends its thread through Exit half way.
class ExitingWorker : public TThread {
public:
    ExitingWorker() : TThread(u"ExitingWorker") {}
    bool Start(bool suspended) override {
        return Create(suspended, [this] {
            reached = 1;
            Exit();
            reached = 2;
        });
    }
    std::atomic<int> reached{0};
};

TEST(TThreadTest, BaseHasNoBodyAndNoThread) {
    TThread thread(u"TThread");
    EXPECT_EQ(thread.GetName(), u"TThread");
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_FALSE(thread.Start(false));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Stop(0));
    EXPECT_FALSE(thread.Stop(100));
    EXPECT_FALSE(thread.Suspend());
    EXPECT_FALSE(thread.Resume());
    thread.Kill();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.WaitStarted(0));
}

TEST(TThreadTest, StopWithoutWaitReturnsAtOnceWhileTheBodyRuns) {
    auto state = std::make_shared<WorkState>();
    TestWorker worker(state);
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(worker.WaitStarted(kDeadlineMs));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.IsFinished());
    EXPECT_FALSE(worker.StopRequested());

    EXPECT_TRUE(worker.Stop(0));
    EXPECT_TRUE(worker.StopRequested());
    EXPECT_TRUE(worker.IsRunning());
    // A short wait on a body that ignores the stop request times out.
    EXPECT_FALSE(worker.Stop(20));
    // Starting again while the run goes on starts no second body.
    EXPECT_TRUE(worker.Start(false));
    EXPECT_FALSE(worker.Suspend());
    EXPECT_FALSE(worker.Resume());
    worker.Kill();
    EXPECT_TRUE(worker.IsRunning());

    state->release.set_value();
    ASSERT_TRUE(worker.WaitEnded(kDeadlineMs));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_EQ(worker.ExitCode(), 0u);
    EXPECT_EQ(state->runs, 1);
    EXPECT_TRUE(worker.Stop(kDeadlineMs));
}

TEST(TThreadTest, SecondRunAfterTheEndRunsTheBodyAgainWithFreshEvents) {
    auto state = std::make_shared<WorkState>();
    state->release.set_value();
    TestWorker worker(state);
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(worker.WaitEnded(kDeadlineMs));
    EXPECT_TRUE(worker.Stop(0));
    EXPECT_EQ(state->runs, 1);

    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(worker.WaitEnded(kDeadlineMs));
    EXPECT_EQ(state->runs, 2);
    EXPECT_FALSE(worker.StopRequested());
    EXPECT_TRUE(worker.WaitStarted(0));
    EXPECT_TRUE(worker.IsFinished());
    EXPECT_FALSE(worker.IsRunning());
}

TEST(TThreadTest, OwnerTimingOutMayDestroyTheWorkerWhileItsBodySleeps) {
    auto state = std::make_shared<WorkState>();
    std::weak_ptr<WorkState> watch = state;
    {
        auto worker = std::make_unique<TestWorker>(state);
        ASSERT_TRUE(worker->Start(false));
        ASSERT_TRUE(worker->WaitStarted(kDeadlineMs));
        EXPECT_FALSE(worker->WaitEnded(50));
        worker.reset();
    }
    // The running body still holds what it uses.
    auto* raw = state.get();
    state.reset();
    EXPECT_FALSE(watch.expired());
    raw->release.set_value();
    // The body writes its result after the object is gone; under the
    // sanitizers that would be a use after free if its state had died.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(watch.expired());
}

TEST(TThreadTest, ExitEndsTheBodyAndTheThreadReportsItsEnd) {
    ExitingWorker worker;
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(worker.WaitEnded(kDeadlineMs));
    EXPECT_EQ(worker.reached, 1);
    EXPECT_EQ(worker.ExitCode(), 0u);
    EXPECT_TRUE(worker.IsFinished());
}

TEST(TThreadTest, SuspendedStartRunsTheBodyAtOnce) {
    auto state = std::make_shared<WorkState>();
    state->release.set_value();
    TestWorker worker(state);
    ASSERT_TRUE(worker.Start(true));
    ASSERT_TRUE(worker.WaitEnded(kDeadlineMs));
    EXPECT_EQ(state->runs, 1);
}

} // namespace
