// After the user cancels the PIN window, the process gets no new window for
// a while: its requests answer "cancelled" at once, so that a caller cannot
// put the window up again and again until the user gives in.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace QelCardDialogs {

class CancelPause {
public:
    static constexpr std::chrono::seconds kPause{10};

    void Cancelled();
    // True within kPause of the last cancel.
    bool Pausing() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::chrono::steady_clock::time_point> m_cancelled;
};

} // namespace QelCardDialogs
