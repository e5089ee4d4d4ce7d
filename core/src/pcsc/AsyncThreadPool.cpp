#include "core/AsyncThreadPool.h"

#include <typeinfo>

namespace Tarnel {
namespace Core {

AsyncThreadPool::AsyncThreadPool(size_t maxWorkers) : m_maxWorkers(maxWorkers ? maxWorkers : 1) {}

AsyncThreadPool::~AsyncThreadPool()
{
    try {
        Stop();
    } catch (...) {
    }
}

void AsyncThreadPool::Enqueue(std::unique_ptr<FnToCall> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(task));
    const bool workerFree = static_cast<size_t>(m_idle) >= m_queue.size();
    if (!workerFree && !m_stopping && m_workers.size() < m_maxWorkers)
        m_workers.emplace_back(&AsyncThreadPool::Run, this);
    m_queued.notify_one();
}

void AsyncThreadPool::Run()
{
    for (;;) {
        std::unique_ptr<FnToCall> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idle;
            m_queued.wait(lock, [this] { return !m_queue.empty(); });
            task = std::move(m_queue.front());
            m_queue.pop_front();
            --m_idle;
        }
        if (dynamic_cast<TerminateFn*>(task.get()))
            return;
        if (task->Expired())
            continue;
        try {
            task->Call();
        } catch (...) {
            // The task's promise stays unfulfilled: its caller sees a broken
            // promise. The worker carries on.
        }
    }
}

void AsyncThreadPool::Stop()
{
    std::vector<std::thread> workers;
    std::deque<std::unique_ptr<FnToCall>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
        m_stopping = true;
        for (size_t i = 0; i < m_workers.size(); ++i)
            m_queue.push_back(std::make_unique<TerminateFn>());
        workers.swap(m_workers);
        m_queued.notify_all();
    }
    // Destroyed outside the lock: a dropped task may end a transaction.
    dropped.clear();
    for (std::thread& worker : workers)
        if (worker.joinable())
            worker.join();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle = 0;
    dropped.swap(m_queue);
    m_stopping = false;
    lock.unlock();
    dropped.clear();
}

size_t AsyncThreadPool::WorkerCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workers.size();
}

} // namespace Core
} // namespace Tarnel
