// Stand-in for SCardAccessStartedEvent / SCardReleaseStartedEvent: an event
// that is set while the smart-card service (pcscd) accepts connections on
// its socket. pcsc-lite has no such event.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qelwin {

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_ABANDONED = 0x80;
constexpr uint32_t WAIT_TIMEOUT = 0x102;

class ScardStartedEvent {
public:
    explicit ScardStartedEvent(std::string socketPath);

    // True while the service accepts a connection.
    bool IsSet() const;

    // WaitForSingleObject: WAIT_OBJECT_0 once the service is up,
    // WAIT_TIMEOUT after `timeoutMs`, WAIT_ABANDONED as soon as `abort`
    // becomes true (checked at least every 50 ms).
    uint32_t Wait(uint32_t timeoutMs, const std::atomic<bool>* abort = nullptr) const;

    const std::string& SocketPath() const { return m_socketPath; }

    // pcsc-lite's socket: $PCSCLITE_CSOCK_NAME or /run/pcscd/pcscd.comm.
    static std::string DefaultSocketPath();

private:
    std::string m_socketPath;
};

// The process-wide event (counted: every access is paired with a release).
// Never null.
ScardStartedEvent* SCardAccessStartedEvent();
void SCardReleaseStartedEvent();

} // namespace qelwin
