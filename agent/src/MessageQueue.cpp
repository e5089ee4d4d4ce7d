#include "agent/MessageQueue.h"

namespace QelREVOduroruVodu {

void MessageQueue::Push(JsonMessage message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(message));
}

std::optional<JsonMessage> MessageQueue::Pop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_calls.empty())
        return std::nullopt;
    JsonMessage message = std::move(m_calls.front());
    m_calls.pop_front();
    return message;
}

void MessageQueue::StoreFailure(const HostException& failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failure.reset(new HostException(failure));
}

void MessageQueue::RaiseStoredFailure()
{
    std::unique_ptr<HostException> failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failure.swap(m_failure);
    }
    if (failure)
        throw HostException(*failure);
}

void MessageQueue::SetStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
}

bool MessageQueue::StopRequested()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

void MessageQueue::Signal()
{
    {
        std::lock_guard<std::mutex> lock(m_signalMutex);
        m_signalled = true;
    }
    m_signalCondition.notify_one();
}

void MessageQueue::Wait()
{
    std::unique_lock<std::mutex> lock(m_signalMutex);
    m_signalCondition.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

} // namespace QelREVOduroruVodu
