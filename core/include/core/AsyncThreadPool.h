// A pool of worker threads for PC/SC calls that can block for a long time.
// Callers wait on a future only until their deadline; a call that outlives
// it finishes on its worker and its result is disposed of safely.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarnel {
namespace Core {

class AsyncThreadPool {
public:
    using Clock = std::chrono::steady_clock;

    // Never more workers than this: a call blocked in PC/SC holds a worker,
    // and further calls queue until one is free (their callers' deadlines
    // still apply).
    static constexpr size_t kDefaultMaxWorkers = 16;

    class FnToCall {
    public:
        explicit FnToCall(Clock::time_point deadline = Clock::time_point::max()) : m_deadline(deadline) {}
        virtual ~FnToCall() = default;
        virtual void Call() = 0;
        // A task taken from the queue after its caller's deadline is dropped
        // without running: nobody waits for it any more.
        bool Expired() const { return Clock::now() >= m_deadline; }

    private:
        Clock::time_point m_deadline;
    };

    class TerminateFn : public FnToCall {
    public:
        void Call() override {}
    };

    explicit AsyncThreadPool(size_t maxWorkers = kDefaultMaxWorkers);
    ~AsyncThreadPool();
    AsyncThreadPool(const AsyncThreadPool&) = delete;
    AsyncThreadPool& operator=(const AsyncThreadPool&) = delete;

    // Takes ownership and queues the task; starts a worker when none is free
    // and the bound allows. Thread errors throw std::system_error.
    void Enqueue(std::unique_ptr<FnToCall> task);

    // Drops queued tasks (their futures report broken promises), ends every
    // worker and joins it; a worker inside a call ends after that call.
    void Stop();

    size_t WorkerCount() const;
    size_t MaxWorkers() const { return m_maxWorkers; }

private:
    void Run();

    const size_t m_maxWorkers;
    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::vector<std::thread> m_workers;
    int m_idle = 0;
    bool m_stopping = false;
    std::deque<std::unique_ptr<FnToCall>> m_queue;
};

} // namespace Core
} // namespace Tarnel
