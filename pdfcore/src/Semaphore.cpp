#include "pdfcore/Semaphore.h"

#include <algorithm>

namespace QelPDFCoreLib {

Semaphore::Semaphore(long initialCount) : m_count(std::clamp(initialCount, 0L, kMaximumCount)) {}

void Semaphore::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

bool Semaphore::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count >= kMaximumCount)
            return false;
        ++m_count;
    }
    m_available.notify_one();
    return true;
}

long Semaphore::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

} // namespace QelPDFCoreLib
