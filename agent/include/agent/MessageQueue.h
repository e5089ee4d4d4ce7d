// The calls waiting for the worker thread, its wake-up signal, its stop
// flag and the failure that ended it.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "agent/HostException.h"
#include "agent/JsonMessage.h"

namespace QelREVOduroruVodu {

class MessageQueue {
public:
    void Push(JsonMessage message);
    std::optional<JsonMessage> Pop();
    void StoreFailure(const HostException& failure);
    // Throws the stored failure (and forgets it), if there is one.
    void RaiseStoredFailure();
    void SetStop();
    bool StopRequested();

    // A semaphore of maximum count 1.
    void Signal();
    void Wait();

private:
    std::mutex m_mutex;
    std::deque<JsonMessage> m_calls;
    std::unique_ptr<HostException> m_failure;
    bool m_stop = false;

    std::mutex m_signalMutex;
    std::condition_variable m_signalCondition;
    bool m_signalled = false;
};

} // namespace QelREVOduroruVodu
