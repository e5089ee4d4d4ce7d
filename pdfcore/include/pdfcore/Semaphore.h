// A counting semaphore of at most 256, as the engine's shared state uses it.
#pragma once

#include <condition_variable>
#include <mutex>

namespace QelPDFCoreLib {

class Semaphore {
public:
    static constexpr long kMaximumCount = 256;

    // A count outside 0..256 is brought into that range.
    explicit Semaphore(long initialCount = 1);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits without a time limit until the count is above 0, then takes one.
    void Wait();
    // Adds 1; false (count unchanged) when the count is at its maximum.
    bool Release();
    long GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_available;
    long m_count;
};

} // namespace QelPDFCoreLib
