// How long a writer of frames waits for the reader to take them: without
// limit while the agent serves; once its end has begun (or the caller has
// closed the agent's input), for a bounded time only, so that a caller that
// no longer reads cannot keep the agent from ending.
#pragma once

#include <chrono>
#include <cstddef>

namespace QelREVOduroruVodu {

// The time the end of the agent leaves its last frames to be taken.
constexpr std::chrono::milliseconds kOutputGraceAtEnd{2000};

// From now on a frame not taken within `grace` (counted from this call)
// fails; an earlier limit stays. Wakes writers already waiting.
void LimitOutputWait(std::chrono::milliseconds grace);
// Writers wait without limit again (a new output).
void UnlimitOutputWait();
// The caller's end of `fd` closing (its input to the agent) begins the
// limit of kOutputGraceAtEnd; -1 watches nothing.
void WatchInputForHangUp(int fd);

// Writes the bytes to `fd`, waiting for room no longer than allowed.
// Raises 10003 when the output is gone or the limit has passed.
void WriteWithinLimit(int fd, const char* data, size_t size);

} // namespace QelREVOduroruVodu
