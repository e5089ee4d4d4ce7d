#include "platform/ScardStartedEvent.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qelwin {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

std::mutex g_eventMutex;
std::unique_ptr<ScardStartedEvent> g_event;
int g_eventUsers = 0;

} // namespace

ScardStartedEvent::ScardStartedEvent(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

std::string ScardStartedEvent::DefaultSocketPath()
{
    const char* path = std::getenv("PCSCLITE_CSOCK_NAME");
    return path && *path ? std::string(path) : std::string("/run/pcscd/pcscd.comm");
}

bool ScardStartedEvent::IsSet() const
{
    sockaddr_un address{};
    if (m_socketPath.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

uint32_t ScardStartedEvent::Wait(uint32_t timeoutMs, const std::atomic<bool>* abort) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (abort && abort->load())
            return WAIT_ABANDONED;
        if (IsSet())
            return WAIT_OBJECT_0;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

ScardStartedEvent* SCardAccessStartedEvent()
{
    std::lock_guard<std::mutex> lock(g_eventMutex);
    if (!g_event)
        g_event = std::make_unique<ScardStartedEvent>(ScardStartedEvent::DefaultSocketPath());
    ++g_eventUsers;
    return g_event.get();
}

void SCardReleaseStartedEvent()
{
    std::lock_guard<std::mutex> lock(g_eventMutex);
    if (g_eventUsers > 0 && --g_eventUsers == 0)
        g_event.reset();
}

} // namespace qelwin
