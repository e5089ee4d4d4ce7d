#include "CardFsRemovalWatcher.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "HexDump.h"
#include "VirtualFileSystem.h"
#include "common/QelLog.h"
#include "platform/IWinSCard.h"
#include "platform/ScardStartedEvent.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// A status-change wait ends at least this often, so that a registration
// whose cancellation came before the wait began is taken over anyway.
constexpr w::DWORD kWaitBoundMs = 3000;
// Failing waits are retried after a pause that doubles up to the maximum.
constexpr auto kFirstBackoff = std::chrono::milliseconds(100);
constexpr auto kMaxBackoff = std::chrono::milliseconds(5000);

CardFsRemovalWatcher* g_watcher = nullptr;
std::mutex g_watcherMutex;

} // namespace

CardFsRemovalWatcher& TheCardFsRemovalWatcher()
{
    std::lock_guard<std::mutex> lock(g_watcherMutex);
    if (g_watcher == nullptr)
        g_watcher = new CardFsRemovalWatcher();
    return *g_watcher;
}

void DestroyCardFsRemovalWatcher()
{
    std::lock_guard<std::mutex> lock(g_watcherMutex);
    delete g_watcher;
    g_watcher = nullptr;
}

CardFsRemovalWatcher::CardFsRemovalWatcher()
{
    if (!EstablishContext())
        QelLog::LogError() << "CardFsRemovalWatcher - SCardEstablishContext failed";
}

CardFsRemovalWatcher::~CardFsRemovalWatcher()
{
    Stop(false);
    pending_.clear();
}

bool CardFsRemovalWatcher::EstablishContext()
{
    w::SCARDCONTEXT context = 0;
    const w::LONG result =
        Tarnel::Core::GetSCardInterface().SCardEstablishContext(w::SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (result != w::SCARD_S_SUCCESS)
        return false;
    context_.store(context);
    return true;
}

bool CardFsRemovalWatcher::ThreadStarted()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return threadStarted_;
}

void CardFsRemovalWatcher::Add(const std::string& readerName, std::shared_ptr<VirtualFileSystem> fileSystem)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!threadStarted_) {
        stop_.store(false);
        thread_ = std::thread(&CardFsRemovalWatcher::Run, this);
        threadStarted_ = true;
    }
    pending_.emplace_back(readerName, std::move(fileSystem));
    Wake();
}

void CardFsRemovalWatcher::Wake()
{
    const w::SCARDCONTEXT context = context_.load();
    if (context != 0)
        Tarnel::Core::GetSCardInterface().SCardCancel(context);
    wakeUp_.notify_all();
}

void CardFsRemovalWatcher::Stop(bool processEnding)
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::recursive_mutex> lock(lock_);
            stop_.store(true);
            Wake();
        }
        if (thread_.get_id() != std::this_thread::get_id())
            thread_.join();
        else
            thread_.detach();
    }
    const w::SCARDCONTEXT context = context_.exchange(0);
    if (!processEnding && context != 0)
        Tarnel::Core::GetSCardInterface().SCardReleaseContext(context);
}

void CardFsRemovalWatcher::Run()
{
    struct Watch {
        std::shared_ptr<VirtualFileSystem> fileSystem;
        size_t index;
    };
    std::unordered_map<std::string, Watch> watches;
    std::vector<w::SCARD_READERSTATEA> states;
    auto backoff = kFirstBackoff;
    Tarnel::Core::IWinSCard& scard = Tarnel::Core::GetSCardInterface();

    std::unique_lock<std::recursive_mutex> lock(lock_);
    for (;;) {
        if (stop_.load())
            return;
        for (auto& registration : pending_) {
            QelLog::LogInfo() << "Adding a fs to watch in reader: " << registration.first;
            auto found = watches.find(registration.first);
            if (found == watches.end()) {
                found = watches.emplace(registration.first, Watch{nullptr, states.size()}).first;
                w::SCARD_READERSTATEA state{};
                state.szReader = found->first.c_str();
                states.push_back(state);
            }
            found->second.fileSystem = std::move(registration.second);
            states[found->second.index].dwCurrentState = w::SCARD_STATE_UNAWARE;
        }
        pending_.clear();

        if (states.empty() || context_.load() == 0) {
            if (!states.empty() && !EstablishContext()) {
                wakeUp_.wait_for(lock, backoff);
                backoff = std::min(backoff * 2, std::chrono::duration_cast<decltype(backoff)>(kMaxBackoff));
                continue;
            }
            if (states.empty()) {
                wakeUp_.wait(lock);
                continue;
            }
        }

        const w::SCARDCONTEXT context = context_.load();
        lock.unlock();
        w::LONG result = scard.SCardGetStatusChange(context, kWaitBoundMs, states.data(),
                                                    static_cast<w::DWORD>(states.size()));
        if (result == w::SCARD_E_SERVICE_STOPPED) {
            scard.SCardReleaseContext(context);
            context_.store(0);
            QelLog::LogInfo() << "SCardGetStatusChangeA returned SCARD_E_SERVICE_STOPPED. Released context and "
                                 "waiting for the service to restart";
            w::ScardStartedEvent* started = w::SCardAccessStartedEvent();
            if (started != nullptr) {
                QelLog::LogInfo() << "Successfully acquired scard service start event, waiting...";
                const uint32_t waited = started->Wait(w::INFINITE, &stop_);
                if (waited != w::WAIT_OBJECT_0)
                    QelLog::LogError() << "Waiting for scard service start failed with error " << waited;
                w::SCardReleaseStartedEvent();
            }
            if (stop_.load())
                return;
            QelLog::LogInfo() << "Acquiring new context";
            if (!EstablishContext()) {
                QelLog::LogError() << "Failed to establish new context, giving up";
                return;
            }
            result = scard.SCardGetStatusChange(context_.load(), kWaitBoundMs, states.data(),
                                                static_cast<w::DWORD>(states.size()));
        }
        const bool failed = result != w::SCARD_S_SUCCESS && result != w::SCARD_E_CANCELLED &&
                            result != w::SCARD_E_TIMEOUT && result != w::SCARD_E_NO_READERS_AVAILABLE;
        if (failed)
            QelLog::LogError() << "SCardGetStatusChangeA returned " << static_cast<int32_t>(result);
        lock.lock();

        if (result == w::SCARD_E_NO_READERS_AVAILABLE) {
            QelLog::LogWarning() << "There are no readers, but there are filesystems to monitor. Logging and erasing.";
            for (w::SCARD_READERSTATEA& state : states) {
                std::string cardId;
                try {
                    cardId = HexDump(watches[state.szReader].fileSystem->ReadFile(
                        VirtualFileSystem::kRootDirectory, "cardid", VirtualFileSystem::kAdminRoles));
                } catch (...) {
                }
                QelLog::LogWarning() << "State for reader " << state.szReader << ", card ID " << cardId;
                state.dwEventState = (state.dwEventState & ~w::SCARD_STATE_PRESENT) | w::SCARD_STATE_CHANGED;
            }
        }

        // A state that no wait has reported yet (a cancelled or bounded wait
        // right after its registration) is kept as it is.
        std::vector<w::SCARD_READERSTATEA> kept;
        for (w::SCARD_READERSTATEA& state : states) {
            if (state.dwEventState == 0) {
                watches[state.szReader].index = kept.size();
                kept.push_back(state);
                continue;
            }
            state.dwCurrentState = state.dwEventState;
            if ((state.dwEventState & w::SCARD_STATE_PRESENT) != 0) {
                watches[state.szReader].index = kept.size();
                kept.push_back(state);
                continue;
            }
            const std::string name = state.szReader;
            QelLog::LogInfo() << "erasing fs for reader " << name;
            // The file system may end here; its reference goes outside the lock.
            std::shared_ptr<VirtualFileSystem> released = std::move(watches[name].fileSystem);
            watches.erase(name);
            lock.unlock();
            released.reset();
            lock.lock();
        }
        states.swap(kept);

        if (failed) {
            wakeUp_.wait_for(lock, backoff);
            backoff = std::min(backoff * 2, std::chrono::duration_cast<decltype(backoff)>(kMaxBackoff));
        } else {
            backoff = kFirstBackoff;
        }
    }
}

} // namespace TarnelMinidriver
