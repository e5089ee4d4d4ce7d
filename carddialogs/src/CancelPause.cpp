/*
 * Keeps the last cancel's time under a mutex, on the steady clock, so setting the system time
 * cannot stretch the pause.
 */
#include "carddialogs/CancelPause.h"

namespace QelCardDialogs {

void CancelPause::Cancelled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = std::chrono::steady_clock::now();
}

bool CancelPause::Pausing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled && std::chrono::steady_clock::now() - *m_cancelled < kPause;
}

} // namespace QelCardDialogs
