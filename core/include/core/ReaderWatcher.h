// One process-wide thread that keeps a PC/SC status wait on every watched
// reader and reports card removal and reader loss to the watches. It
// survives a stop and restart of the smart-card service.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class ReaderWatcher {
public:
    using Callback = std::function<void(void*)>;

    struct WatchRequest {
        std::string readerName;
        Callback cardRemoved;
        Callback readerGone;
        void* argument = nullptr;
        uint64_t id = 0;
    };

    // How long one wait for the service lasts before a new context is tried,
    // and the slice of every PC/SC status wait (so that a wake-up can never
    // be lost between two calls).
    static constexpr uint32_t kServiceWaitMs = 30000;
    static constexpr uint32_t kStatusSliceMs = 1000;

    // Establishes the context; SCARD_E_NO_SERVICE and SCARD_E_SERVICE_STOPPED
    // leave it 0 (the thread waits for the service); other errors throw
    // ScardErr.
    explicit ReaderWatcher(IWinSCard& scard);
    ~ReaderWatcher();
    ReaderWatcher(const ReaderWatcher&) = delete;
    ReaderWatcher& operator=(const ReaderWatcher&) = delete;

    // The process-wide watcher over GetSCardInterface(). Never throws: a
    // context that cannot be had is treated like a stopped service.
    static ReaderWatcher& Instance();

    uint64_t Watch(WatchRequest request);
    // Returns when the watch is gone; its callbacks are not called again.
    // Never from a callback of this watcher.
    void Unwatch(const std::string& readerName, uint64_t id);
    // Ends the thread (also while it waits for the service) and releases
    // the context.
    void Stop();

private:
    struct NoThrow {};
    ReaderWatcher(IWinSCard& scard, NoThrow);

    struct UnwatchRequest {
        std::string readerName;
        uint64_t id;
    };

    void Run();
    void Wake();
    void WaitForServiceRestart();

    IWinSCard& m_scard;
    std::vector<WatchRequest> m_pendingWatches;
    std::vector<UnwatchRequest> m_pendingUnwatches;
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_removalDone;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_interruptWait{false};
    bool m_wakePending = false;
    std::atomic<SCARDCONTEXT> m_context{0};
    std::thread m_thread;
    uint64_t m_nextId = 1;
};

// Stops the process-wide watcher (ShutdownCore).
void StopReaderWatcher();

} // namespace Core
} // namespace Tarnel
