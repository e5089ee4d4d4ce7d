#include "maintenance/PipeMessageQueue.h"

namespace QelMaintenance {

void PipeMessageQueue::Push(const PipeMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return;
        m_messages.push_back(message);
    }
    m_arrived.notify_one();
}

std::optional<PipeMessage> PipeMessageQueue::TryPop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || m_messages.empty())
        return std::nullopt;
    PipeMessage message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

std::optional<PipeMessage> PipeMessageQueue::WaitPop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait(lock, [this] { return m_closed || !m_messages.empty(); });
    if (m_closed)
        return std::nullopt;
    PipeMessage message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

void PipeMessageQueue::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_messages.clear();
    }
    m_arrived.notify_all();
}

} // namespace QelMaintenance
