#include "core/ReaderWatcher.h"

#include <map>

#include "common/CoreExceptions.h"
#include "core/CoreLog.h"
#include "platform/ScardStartedEvent.h"
#include "platform/WinError.h"

namespace Tarnel {
namespace Core {
namespace {

namespace w = qelwin;

std::atomic<ReaderWatcher*> g_instance{nullptr};

bool IsServiceGone(LONG rv) { return rv == w::SCARD_E_SERVICE_STOPPED || rv == w::SCARD_E_NO_SERVICE; }

// The watcher thread's own data about one reader.
struct WatchedReader {
    std::string name;
    DWORD currentState = w::SCARD_STATE_UNAWARE;
    DWORD eventState = 0;
    std::vector<ReaderWatcher::WatchRequest> watches;
};

} // namespace

ReaderWatcher::ReaderWatcher(IWinSCard& scard) : m_scard(scard)
{
    SCARDCONTEXT context = 0;
    const LONG rv = m_scard.SCardEstablishContext(w::SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (rv != w::SCARD_S_SUCCESS && !IsServiceGone(rv))
        throw ScardErr(rv, "SCardEstablishContext");
    m_context = rv == w::SCARD_S_SUCCESS ? context : 0;
}

ReaderWatcher::ReaderWatcher(IWinSCard& scard, NoThrow) : m_scard(scard)
{
    SCARDCONTEXT context = 0;
    const LONG rv = m_scard.SCardEstablishContext(w::SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (rv != w::SCARD_S_SUCCESS && !IsServiceGone(rv))
        CoreLogError(GetCoreLogTarget(), "%s", ScardErr(rv, "SCardEstablishContext").what());
    m_context = rv == w::SCARD_S_SUCCESS ? context : 0;
}

ReaderWatcher::~ReaderWatcher()
{
    ReaderWatcher* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    try {
        Stop();
    } catch (...) {
    }
}

ReaderWatcher& ReaderWatcher::Instance()
{
    static ReaderWatcher watcher(GetSCardInterface(), NoThrow{});
    g_instance = &watcher;
    return watcher;
}

uint64_t ReaderWatcher::Watch(WatchRequest request)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread(&ReaderWatcher::Run, this);
    }
    request.id = m_nextId++;
    const uint64_t id = request.id;
    m_pendingWatches.push_back(std::move(request));
    Wake();
    return id;
}

void ReaderWatcher::Unwatch(const std::string& readerName, uint64_t id)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (!m_thread.joinable() || m_stop)
        return;
    m_pendingUnwatches.push_back({readerName, id});
    while (!m_pendingUnwatches.empty() && !m_stop) {
        Wake();
        m_removalDone.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void ReaderWatcher::Wake()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_wakePending = true;
    m_interruptWait = true;
    if (const SCARDCONTEXT context = m_context.load())
        m_scard.SCardCancel(context);
    m_wake.notify_all();
}

void ReaderWatcher::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_thread.joinable()) {
            m_stop = true;
            Wake();
            thread = std::move(m_thread);
        }
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (const SCARDCONTEXT context = m_context.exchange(0))
        m_scard.SCardReleaseContext(context);
    m_pendingWatches.clear();
    m_pendingUnwatches.clear();
    m_removalDone.notify_all();
}

void ReaderWatcher::WaitForServiceRestart()
{
    CoreLogInfo(GetCoreLogTarget(), "SCardGetStatusChange returned SCARD_E_SERVICE_STOPPED. Released context and "
                                    "waiting for the service to restart");
    if (qelwin::ScardStartedEvent* event = qelwin::SCardAccessStartedEvent()) {
        CoreLogInfo(GetCoreLogTarget(), "Successfully acquired scard service start event, waiting...");
        const uint32_t waited = event->Wait(kServiceWaitMs, &m_interruptWait);
        if (waited != qelwin::WAIT_OBJECT_0 && waited != qelwin::WAIT_ABANDONED)
            CoreLogError(GetCoreLogTarget(), "Waiting for scard service start failed with error 0x%X", waited);
        qelwin::SCardReleaseStartedEvent();
    }
    // Interrupted by Stop, or by a request the thread must take first.
    if (m_interruptWait)
        return;
    CoreLogInfo(GetCoreLogTarget(), "Acquiring new context");
    SCARDCONTEXT context = 0;
    if (m_scard.SCardEstablishContext(w::SCARD_SCOPE_USER, nullptr, nullptr, &context) != w::SCARD_S_SUCCESS) {
        CoreLogError(GetCoreLogTarget(), "Failed to establish new context, giving up");
        context = 0;
    }
    m_context = context;
}

void ReaderWatcher::Run()
{
    std::vector<WatchedReader> readers;
    std::map<std::string, size_t> index;
    auto renumber = [&] {
        index.clear();
        for (size_t i = 0; i < readers.size(); ++i)
            index[readers[i].name] = i;
    };

    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    while (!m_stop) {
        for (WatchRequest& request : m_pendingWatches) {
            auto it = index.find(request.readerName);
            if (it == index.end()) {
                readers.push_back(WatchedReader{request.readerName, w::SCARD_STATE_UNAWARE, 0, {}});
                it = index.emplace(request.readerName, readers.size() - 1).first;
            }
            readers[it->second].watches.push_back(std::move(request));
        }
        m_pendingWatches.clear();
        for (const UnwatchRequest& request : m_pendingUnwatches) {
            auto it = index.find(request.readerName);
            if (it == index.end())
                continue;
            auto& watches = readers[it->second].watches;
            for (auto w = watches.begin(); w != watches.end(); ++w)
                if (w->id == request.id) {
                    watches.erase(w);
                    break;
                }
            if (watches.empty()) {
                readers.erase(readers.begin() + static_cast<std::ptrdiff_t>(it->second));
                renumber();
            }
        }
        m_pendingUnwatches.clear();
        m_removalDone.notify_all();

        // Without a context (service gone, or none at start) wait for the
        // service; the wait is bounded and ends at once on Stop or on a new
        // request.
        if (m_context.load() == 0) {
            m_interruptWait = m_stop.load();
            m_wakePending = false;
            lock.unlock();
            WaitForServiceRestart();
            lock.lock();
            continue;
        }

        if (readers.empty()) {
            m_wake.wait(lock, [this] { return m_stop || m_wakePending; });
            m_wakePending = false;
            continue;
        }
        if (m_wakePending) {
            m_wakePending = false;
            continue;
        }

        std::vector<SCARD_READERSTATEA> states(readers.size());
        for (size_t i = 0; i < readers.size(); ++i) {
            states[i] = SCARD_READERSTATEA{};
            states[i].szReader = readers[i].name.c_str();
            states[i].dwCurrentState = readers[i].currentState;
        }
        const SCARDCONTEXT context = m_context.load();
        lock.unlock();
        LONG rv = m_scard.SCardGetStatusChange(context, kStatusSliceMs, states.data(),
                                               static_cast<DWORD>(states.size()));
        bool lostService = false;
        if (IsServiceGone(rv)) {
            m_context = 0;
            m_scard.SCardReleaseContext(context);
            lostService = true;
        } else if (rv != w::SCARD_S_SUCCESS && rv != w::SCARD_E_CANCELLED && rv != w::SCARD_E_TIMEOUT &&
                   rv != w::SCARD_E_NO_READERS_AVAILABLE) {
            CoreLogError(GetCoreLogTarget(), "SCardGetStatusChange returned %lX",
                         static_cast<unsigned long>(static_cast<uint32_t>(rv)));
        }
        lock.lock();
        if (lostService || rv == w::SCARD_E_CANCELLED || rv == w::SCARD_E_TIMEOUT)
            continue; // the readers keep their states; the next pass reports changes
        if (rv != w::SCARD_S_SUCCESS && rv != w::SCARD_E_NO_READERS_AVAILABLE) {
            // A status call that fails at once must not make the thread spin.
            m_wake.wait_for(lock, std::chrono::milliseconds(kStatusSliceMs), [this] { return m_stop.load(); });
            continue;
        }

        if (rv == w::SCARD_E_NO_READERS_AVAILABLE) {
            CoreLogWarning(GetCoreLogTarget(),
                           "There are no readers, but there are filesystems to monitor. Logging and erasing.");
            for (SCARD_READERSTATEA& state : states) {
                CoreLogWarning(GetCoreLogTarget(), "State for reader %s", state.szReader);
                state.dwEventState = (state.dwEventState & ~w::SCARD_STATE_PRESENT) | w::SCARD_STATE_UNKNOWN;
            }
        }

        std::vector<WatchedReader> remaining;
        for (size_t i = 0; i < readers.size(); ++i) {
            WatchedReader& reader = readers[i];
            const DWORD event = states[i].dwEventState;
            if ((reader.currentState & w::SCARD_STATE_PRESENT) && !(event & w::SCARD_STATE_PRESENT))
                for (const WatchRequest& watch : reader.watches)
                    if (watch.cardRemoved)
                        watch.cardRemoved(watch.argument);
            if (event & (w::SCARD_STATE_UNKNOWN | w::SCARD_STATE_UNAVAILABLE)) {
                for (const WatchRequest& watch : reader.watches)
                    if (watch.readerGone)
                        watch.readerGone(watch.argument);
                CoreLogInfo(GetCoreLogTarget(), "erasing watch for reader %s", reader.name.c_str());
                continue;
            }
            reader.currentState = event & ~w::SCARD_STATE_CHANGED;
            reader.eventState = event;
            remaining.push_back(std::move(reader));
        }
        readers.swap(remaining);
        renumber();
    }
}

void StopReaderWatcher()
{
    if (ReaderWatcher* watcher = g_instance.load())
        watcher->Stop();
}

} // namespace Core
} // namespace Tarnel
