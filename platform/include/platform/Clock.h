// Clocks and process/thread ids in the shapes the Windows design uses.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace qelwin {

// Milliseconds since an arbitrary start, monotonic (GetTickCount64).
uint64_t TickCount64();
// The same, wrapped to 32 bits (GetTickCount).
uint32_t TickCount();

SystemTime LocalTimeNow();
SystemTime UtcTimeNow();

// Numeric process id and a small numeric id of the calling thread.
uint32_t CurrentProcessId();
uint32_t CurrentThreadId();

void SleepMs(uint32_t milliseconds);

} // namespace qelwin
