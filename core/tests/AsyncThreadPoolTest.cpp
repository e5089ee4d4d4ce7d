/*
 * Exercises the thread pool through tasks whose futures show whether they ran. Submit wraps a
 * function in a Task, takes its future and hands the task to the pool; a normal return fulfils the
 * promise, while a throw or a drop leaves it broken. Most tests hold workers on a shared gate
 * future until release.set_value() opens it, which makes the number of busy workers predictable.
 */
#include <atomic>
#include <future>
#include <gtest/gtest.h>

#include "core/AsyncThreadPool.h"

using namespace Tarnel::Core;
using namespace std::chrono_literals;

namespace {

class Task : public AsyncThreadPool::FnToCall {
public:
    explicit Task(std::function<void()> fn, AsyncThreadPool::Clock::time_point deadline =
                                               AsyncThreadPool::Clock::time_point::max())
        : FnToCall(deadline), m_fn(std::move(fn))
    {
    }
    // May be called once per task, because a second get_future on the same promise throws
    // std::future_error.
    std::future<void> Future() { return m_done.get_future(); }
    void Call() override
    {
        // If this throws, set_value is skipped and the promise is destroyed unfulfilled with the
        // task.
        m_fn();
        m_done.set_value();
    }

private:
    std::function<void()> m_fn;
    std::promise<void> m_done;
};

std::future<void> Submit(AsyncThreadPool& pool, std::function<void()> fn,
                         AsyncThreadPool::Clock::time_point deadline = AsyncThreadPool::Clock::time_point::max())
{
    auto task = std::make_unique<Task>(std::move(fn), deadline);
    // The future must be taken first, since task is null after the move into Enqueue.
    auto future = task->Future();
    pool.Enqueue(std::move(task));
    return future;
}

} // namespace

TEST(AsyncThreadPool, SecondCallerIsNotDelayedByABlockedWorker)
{
    AsyncThreadPool pool;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto blocked = Submit(pool, [gate] { gate.wait(); });
    // The first worker is stuck at the gate, so this can finish only on a second one.
    auto quick = Submit(pool, [] {});
    EXPECT_EQ(quick.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(pool.WorkerCount(), 2u);
    release.set_value();
    blocked.wait();
}

TEST(AsyncThreadPool, WorkersAreBoundedAndQueuedTasksWait)
{
    AsyncThreadPool pool(2);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto a = Submit(pool, [gate] { gate.wait(); });
    auto b = Submit(pool, [gate] { gate.wait(); });
    std::atomic<bool> ran{false};
    auto c = Submit(pool, [&] { ran = true; });
    EXPECT_EQ(c.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(pool.WorkerCount(), 2u) << "no third thread beyond the bound";
    release.set_value();
    EXPECT_EQ(c.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(ran);
}

TEST(AsyncThreadPool, TaskPastItsDeadlineIsDroppedUnrun)
{
    AsyncThreadPool pool(1);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto a = Submit(pool, [gate] { gate.wait(); });
    std::atomic<bool> ran{false};
    // The deadline passes after 50 ms, while the only worker is held for at least 100 ms, so the
    // task has expired by the time a worker is free.
    auto late = Submit(pool, [&] { ran = true; }, AsyncThreadPool::Clock::now() + 50ms);
    std::this_thread::sleep_for(100ms);
    release.set_value();
    ASSERT_EQ(late.wait_for(2s), std::future_status::ready);
    // Ready does not mean done here: destroying the task breaks its promise, and get() reports
    // that as an exception.
    EXPECT_THROW(late.get(), std::future_error);
    EXPECT_FALSE(ran);
}

TEST(AsyncThreadPool, ThrowingTaskBreaksItsPromiseAndTheWorkerSurvives)
{
    AsyncThreadPool pool(1);
    auto bad = Submit(pool, [] { throw std::runtime_error("x"); });
    ASSERT_EQ(bad.wait_for(2s), std::future_status::ready);
    EXPECT_THROW(bad.get(), std::future_error);
    auto good = Submit(pool, [] {});
    EXPECT_EQ(good.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(pool.WorkerCount(), 1u);
}

TEST(AsyncThreadPool, StopEndsIdleWorkersAtOnceAndWaitsForTheBusyOne)
{
    AsyncThreadPool pool;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto busy = Submit(pool, [gate] { gate.wait(); });
    std::promise<void> i1, i2;
    auto f1 = Submit(pool, [] {});
    auto f2 = Submit(pool, [] {});
    f1.wait();
    f2.wait();
    const size_t workers = pool.WorkerCount();
    // Only an upper bound is certain, because one worker may have run both short tasks.
    EXPECT_LE(workers, 3u);
    // The gate is opened from another thread because Stop blocks this one until the busy task
    // ends.
    std::thread releaser([&] {
        std::this_thread::sleep_for(200ms);
        release.set_value();
    });
    const auto start = std::chrono::steady_clock::now();
    pool.Stop();
    // The releaser may start its 200 ms sleep before start is taken, so the limit leaves a margin
    // of 50 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "Stop waits for the busy worker";
    EXPECT_EQ(pool.WorkerCount(), 0u);
    releaser.join();
    // The pool starts workers again afterwards.
    auto again = Submit(pool, [] {});
    EXPECT_EQ(again.wait_for(2s), std::future_status::ready);
}
