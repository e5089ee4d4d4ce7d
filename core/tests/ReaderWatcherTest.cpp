/*
 * Runs a ReaderWatcher against simulated readers and checks which callbacks its watches receive. A
 * test changes a reader through Set, the watcher notices through the overridden
 * SCardGetStatusChange, and the callbacks of a WatchRequest append lines to an Events object that
 * the test polls. The override also counts the waits that began with a card already known. A test
 * has to see that count rise before it pulls the card, because a card inserted and removed between
 * two waits would give the watcher no removal to report. The last two tests keep the service
 * unavailable and time how quickly Stop and Unwatch return.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

#include "common/CoreExceptions.h"
#include "core/ReaderWatcher.h"
#include "support/ScopedTestFolder.h"
#include "testsupport/SimulatedReaders.h"

using namespace Tarnel::Core;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Readers whose presence and card a test switches.
class SimulatedReaders : public TestSupport::SimulatedReaders {
public:
    void Set(const std::string& reader, bool exists, bool card)
    {
        auto found = m_index.find(reader);
        if (found == m_index.end() || !exists) {
            // Taking away a reader that was never added falls through to the return and changes
            // nothing.
            if (found != m_index.end())
                RemoveReader(found->second);
            if (!exists)
                return;
            found = m_index.insert_or_assign(reader, AddReader(reader)).first;
        }
        // Insertion is skipped when a card is already present, so repeating the same Set call does
        // not replace the card. The new card holds nothing but an empty master file of kind Df.
        if (card && !Bank().Present(reader)) {
            CardSim::CardState blank;
            blank.mf = std::make_unique<CardSim::CardFile>();
            blank.mf->kind = CardSim::FileKind::Df;
            Insert(found->second, std::move(blank));
        }
        else if (!card)
            Remove(found->second);
    }

    // Status waits that started knowing of a card in `reader`: the watcher
    // has seen it, so its removal from now on is a change to that state.
    LONG SCardGetStatusChange(SCARDCONTEXT context, DWORD timeout, SCARD_READERSTATEA* states, DWORD count) override
    {
        {
            // The inner block ends the lock before the notification and the base call. That call
            // may block for the whole timeout, and holding the mutex through it would stall
            // CardSeen and WaitUntilCardSeen.
            std::lock_guard<std::mutex> lock(m_seenMutex);
            for (DWORD i = 0; i < count; ++i)
                if (states[i].dwCurrentState & qelwin::SCARD_STATE_PRESENT)
                    ++m_seen[states[i].szReader];
        }
        m_seenChanged.notify_all();
        return TestSupport::SimulatedReaders::SCardGetStatusChange(context, timeout, states, count);
    }
    int CardSeen(const std::string& reader)
    {
        std::lock_guard<std::mutex> lock(m_seenMutex);
        // The subscript creates a zero entry for a reader that has not been counted yet, so asking
        // early yields 0.
        return m_seen[reader];
    }
    // Waits (with a generous ceiling) for such a wait after the `before` first.
    bool WaitUntilCardSeen(const std::string& reader, int before)
    {
        std::unique_lock<std::mutex> lock(m_seenMutex);
        // The predicate is tested before sleeping, so a wait counted before this call still
        // satisfies it. Comparing counts instead of a flag lets a test tell a new sighting from
        // those of an earlier card.
        return m_seenChanged.wait_for(lock, 30s, [&] { return m_seen[reader] > before; });
    }

private:
    std::map<std::string, size_t> m_index;
    std::mutex m_seenMutex;
    std::condition_variable m_seenChanged;
    std::map<std::string, int> m_seen;
};

// Collects callback lines under a mutex, since they arrive from the watcher while the test reads
// them.
struct Events {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    // Compares the whole list, so order and repetitions matter as well as content. It polls up to
    // 3000 times at 10 ms, about 30 s, and releases the lock while sleeping so that Add can
    // proceed.
    bool WaitFor(const std::vector<std::string>& expected)
    {
        for (int i = 0; i < 3000; ++i) {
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

// The request carries the bare address of `events`, so that object has to outlive the watch. The
// tag is captured by value and tells apart several watches on one reader.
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

// Lack of memory is fatal to construction, while a service that is missing or stopped is
// tolerated, so a watcher can be created before the service runs.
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
    // Without this wait the removal below could come before the watcher knows of the card, and no
    // callback would follow.
    ASSERT_TRUE(scard.WaitUntilCardSeen("R1", 0));
    scard.Set("R1", true, false);
    EXPECT_TRUE(events.WaitFor({"removed a", "removed b"}));
    // Sampled before the card returns. Taken afterwards, the count might already include the
    // sighting waited for below, and the test would then depend on yet another wait.
    const int seen = scard.CardSeen("R1");
    scard.Set("R1", true, true);
    ASSERT_TRUE(scard.WaitUntilCardSeen("R1", seen));
    // With b withdrawn, the last switch may add lines for a alone: "removed a" and then "gone a".
    watcher.Unwatch("R1", b);
    scard.Set("R1", false, false);
    EXPECT_TRUE(events.WaitFor({"removed a", "removed b", "removed a", "gone a"}))
        << "a reader that vanished with its card reports the removal, then the loss";
    watcher.Stop();
}

TEST(ReaderWatcher, StopEndsTheThreadWhileTheServiceIsAway)
{
    pcsctest::ScopedTestFolder dir;
    // Points the pcsc-lite socket variable at a path inside the temporary folder where the test
    // creates nothing, so a service running on the machine does not influence the result.
    pcsctest::ScopedEnv socket("PCSCLITE_CSOCK_NAME", (dir / "no-such-socket").c_str());
    SimulatedReaders scard;
    scard.establishResult = qelwin::SCARD_E_NO_SERVICE;
    ReaderWatcher watcher(scard);
    Events events;
    watcher.Watch(Request("R1", events, "a"));
    // Gives the watcher thread time to enter its wait for the service; otherwise Stop might be
    // timed against a thread that had not begun waiting.
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    watcher.Stop();
    // The wait for the service lasts 30 s; Stop cuts it short. The bound
    // leaves room for a loaded machine.
    EXPECT_LT(Clock::now() - start, 5s);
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
    // The watcher is not stopped first, so this times Unwatch on its own while the thread still
    // has no service to talk to.
    watcher.Unwatch("R1", id);
    EXPECT_LT(Clock::now() - start, 5s);
}
