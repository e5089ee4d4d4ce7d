#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

#include "common/CoreExceptions.h"
#include "core/ReaderWatcher.h"
#include "support/ScopedTestFolder.h"
#include "support/ScriptedWinSCard.h"

using namespace Tarnel::Core;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Readers whose card and presence a test switches; status waits behave like
// pcsc-lite's (return at a change, on cancel or after the timeout).
class SimulatedReaders : public pcsctest::ScriptedWinSCard {
public:
    LONG establishResult = 0;

    void Set(const std::string& reader, bool exists, bool card)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readers[reader] = {exists, card};
        m_cv.notify_all();
    }

    LONG SCardEstablishContext(DWORD, const void*, const void*, SCARDCONTEXT* context) override
    {
        *context = establishResult == 0 ? 77 : 0;
        return establishResult;
    }
    LONG SCardCancel(SCARDCONTEXT) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        m_cv.notify_all();
        return 0;
    }
    LONG SCardGetStatusChange(SCARDCONTEXT, DWORD timeout, SCARD_READERSTATEA* states, DWORD count) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto changed = [&] {
            bool any = false;
            for (DWORD i = 0; i < count; ++i) {
                states[i].dwEventState = StateOf(states[i].szReader);
                any |= (states[i].dwEventState & ~0x2u) != (states[i].dwCurrentState & ~0x2u);
            }
            return any;
        };
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return m_cancelled || changed(); }))
            return qelwin::SCARD_E_TIMEOUT;
        if (m_cancelled) {
            m_cancelled = false;
            return qelwin::SCARD_E_CANCELLED;
        }
        return 0;
    }

private:
    DWORD StateOf(const std::string& reader)
    {
        auto it = m_readers.find(reader);
        if (it == m_readers.end() || !it->second.first)
            return qelwin::SCARD_STATE_UNKNOWN | qelwin::SCARD_STATE_CHANGED;
        return it->second.second ? qelwin::SCARD_STATE_PRESENT : qelwin::SCARD_STATE_EMPTY;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_cancelled = false;
    std::map<std::string, std::pair<bool, bool>> m_readers;
};

struct Events {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    bool WaitFor(const std::vector<std::string>& expected)
    {
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (lines == expected)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

ReaderWatcher::WatchRequest Request(const std::string& reader, Events& events, const std::string& tag)
{
    ReaderWatcher::WatchRequest r;
    r.readerName = reader;
    r.argument = &events;
    r.cardRemoved = [tag](void* arg) { static_cast<Events*>(arg)->Add("removed " + tag); };
    r.readerGone = [tag](void* arg) { static_cast<Events*>(arg)->Add("gone " + tag); };
    return r;
}

} // namespace

TEST(ReaderWatcher, ContextErrorsAtConstruction)
{
    SimulatedReaders scard;
    scard.establishResult = qelwin::SCARD_E_NO_MEMORY;
    EXPECT_THROW(ReaderWatcher watcher(scard), ScardErr);
    scard.establishResult = qelwin::SCARD_E_NO_SERVICE;
    EXPECT_NO_THROW(ReaderWatcher watcher(scard));
    scard.establishResult = qelwin::SCARD_E_SERVICE_STOPPED;
    EXPECT_NO_THROW(ReaderWatcher watcher(scard));
}

TEST(ReaderWatcher, RemovalReachesEveryWatchAndReaderLossErasesThem)
{
    SimulatedReaders scard;
    scard.Set("R1", true, true);
    ReaderWatcher watcher(scard);
    Events events;
    watcher.Watch(Request("R1", events, "a"));
    const uint64_t b = watcher.Watch(Request("R1", events, "b"));
    std::this_thread::sleep_for(200ms);
    scard.Set("R1", true, false);
    EXPECT_TRUE(events.WaitFor({"removed a", "removed b"}));
    scard.Set("R1", true, true);
    std::this_thread::sleep_for(200ms);
    watcher.Unwatch("R1", b);
    scard.Set("R1", false, false);
    EXPECT_TRUE(events.WaitFor({"removed a", "removed b", "removed a", "gone a"}))
        << "a reader that vanished with its card reports the removal, then the loss";
    watcher.Stop();
}

TEST(ReaderWatcher, StopEndsTheThreadWhileTheServiceIsAway)
{
    pcsctest::ScopedTestFolder dir;
    pcsctest::ScopedEnv socket("PCSCLITE_CSOCK_NAME", (dir / "no-such-socket").c_str());
    SimulatedReaders scard;
    scard.establishResult = qelwin::SCARD_E_NO_SERVICE;
    ReaderWatcher watcher(scard);
    Events events;
    watcher.Watch(Request("R1", events, "a"));
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    watcher.Stop();
    EXPECT_LT(Clock::now() - start, 500ms);
}

TEST(ReaderWatcher, UnwatchReturnsWhileTheServiceIsAway)
{
    pcsctest::ScopedTestFolder dir;
    pcsctest::ScopedEnv socket("PCSCLITE_CSOCK_NAME", (dir / "no-such-socket").c_str());
    SimulatedReaders scard;
    scard.establishResult = qelwin::SCARD_E_NO_SERVICE;
    ReaderWatcher watcher(scard);
    Events events;
    const uint64_t id = watcher.Watch(Request("R1", events, "a"));
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    watcher.Unwatch("R1", id);
    EXPECT_LT(Clock::now() - start, 1s);
}
