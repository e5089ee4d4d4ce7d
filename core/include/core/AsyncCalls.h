// PC/SC calls run on the process-wide bounded-call pool. Each returns a
// future; callers wait with wait_until(deadline) and call get() only when
// it is ready. Tasks still queued at the deadline are dropped unrun.
#pragma once

#include <chrono>
#include <future>
#include <string>

#include "platform/IWinSCard.h"
#include "core/ScardTransaction.h"

namespace Tarnel {
namespace Core {

using AsyncDeadline = std::chrono::steady_clock::time_point;

// The result of a reconnect together with the protocol it chose. The
// protocol travels in the result, so a late reconnect never writes into
// its caller's memory.
struct ReconnectResult {
    LONG result;
    DWORD activeProtocol;
};

struct StatusResult {
    LONG result;
};

// SCardBeginTransaction; a transaction that begins after nobody waits any
// more is ended at once (SCARD_LEAVE_CARD) by the guard in the future.
std::future<ScardTransaction> BeginTransactionAsync(IWinSCard& scard, SCARDHANDLE card,
                                                    AsyncDeadline deadline = AsyncDeadline::max());

std::future<ReconnectResult> ReconnectAsync(IWinSCard& scard, SCARDHANDLE card, DWORD shareMode,
                                            DWORD preferredProtocols, DWORD initialization, DWORD currentProtocol,
                                            AsyncDeadline deadline = AsyncDeadline::max());

// SCardStatus for its result only (the reader name PC/SC allocates is freed).
std::future<StatusResult> StatusAsync(IWinSCard& scard, SCARDCONTEXT context, SCARDHANDLE card,
                                      AsyncDeadline deadline = AsyncDeadline::max());

// SCardConnect on a worker, waited for until the deadline: SCARD_E_TIMEOUT
// when it has not returned by then (a connection it makes afterwards is
// disconnected at once, SCARD_LEAVE_CARD); otherwise its result, with the
// handle and protocol on success.
LONG ConnectBounded(IWinSCard& scard, SCARDCONTEXT context, const std::string& reader, DWORD shareMode,
                    DWORD preferredProtocols, AsyncDeadline deadline, SCARDHANDLE* card, DWORD* protocol);

// Ends a transaction on a worker: used when the caller's deadline passed
// while another call on the same handle may still be running.
void EndTransactionAsync(ScardTransaction transaction);

// Stops the process-wide pool (ShutdownCore).
void StopAsyncThreadPool();

} // namespace Core
} // namespace Tarnel
