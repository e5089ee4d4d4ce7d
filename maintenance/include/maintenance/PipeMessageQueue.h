// A first-in first-out queue of pipe messages between a pipe's worker
// thread and its owner, with a closed state that wakes every waiter.
#pragma once

#include "maintenance/PipeMessage.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace QelMaintenance {

class PipeMessageQueue {
public:
    void Push(const PipeMessage& message);
    // The oldest message; nothing when empty or closed.
    std::optional<PipeMessage> TryPop();
    // Waits for a message; nothing once closed.
    std::optional<PipeMessage> WaitPop();
    // Drops what is queued and wakes every waiter.
    void Close();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<PipeMessage> m_messages;
    bool m_closed = false;
};

} // namespace QelMaintenance
