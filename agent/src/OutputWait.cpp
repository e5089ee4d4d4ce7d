#include "agent/OutputWait.h"
#include "agent/HostException.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace QelREVOduroruVodu {
namespace {

using Clock = std::chrono::steady_clock;

struct WaitState {
    std::mutex mutex;
    std::optional<Clock::time_point> deadline;
    int wake[2] = {-1, -1}; // readable once a limit is set
    int input = -1;
};

WaitState& State()
{
    static WaitState* state = [] {
        WaitState* s = new WaitState();
        if (::pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0)
            s->wake[0] = s->wake[1] = -1;
        return s;
    }();
    return *state;
}

void DrainWake(WaitState& state)
{
    char buffer[64];
    while (state.wake[0] >= 0 && ::read(state.wake[0], buffer, sizeof buffer) > 0) {
    }
}

[[noreturn]] void Fail(const std::string& reason)
{
    throw HostException(10003, "SendStdoutMessage(): unable to write to STDOUT: " + reason);
}

// Waits until `fd` takes bytes; false when the limit has passed first.
bool WaitForRoom(int fd)
{
    WaitState& state = State();
    for (;;) {
        std::optional<Clock::time_point> deadline;
        int input = -1;
        int wake = -1;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            deadline = state.deadline;
            input = state.input;
            wake = state.wake[0];
        }
        pollfd fds[3] = {{fd, POLLOUT, 0}, {-1, 0, 0}, {-1, 0, 0}};
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        } else {
            fds[1] = {wake, POLLIN, 0};
            fds[2] = {input, 0, 0}; // reports the hang-up only
        }
        const int n = ::poll(fds, 3, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(std::strerror(errno));
        if (fds[0].revents != 0)
            return true; // room, or an error the write reports
        if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) // the input is gone
            LimitOutputWait(kOutputGraceAtEnd);
        else if (n == 0 && deadline)
            return false;
    }
}

} // namespace

void LimitOutputWait(std::chrono::milliseconds grace)
{
    WaitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const Clock::time_point deadline = Clock::now() + grace;
    if (!state.deadline || deadline < *state.deadline)
        state.deadline = deadline;
    if (state.wake[1] >= 0) {
        const char one = 1;
        if (::write(state.wake[1], &one, 1) < 0) {
            // already awake: the pipe is full
        }
    }
}

void UnlimitOutputWait()
{
    WaitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.deadline.reset();
    DrainWake(state);
}

void WatchInputForHangUp(int fd)
{
    WaitState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.input = fd;
}

void WriteWithinLimit(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        if (!WaitForRoom(fd))
            Fail("the reader takes no more");
        // After the wait a pipe has room for PIPE_BUF bytes at least: a write
        // of no more never blocks.
        const ssize_t n = ::write(fd, data + done, std::min<size_t>(size - done, PIPE_BUF));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            Fail(std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

} // namespace QelREVOduroruVodu
