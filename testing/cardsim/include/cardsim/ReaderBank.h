// Named readers holding simulated cards, for tests that run the card core in
// process: what a PC/SC wrapper needs (reader list, presence with an event
// counter, ATR, connect, transmit, dispositions). Thread-safe: a watcher
// thread may poll while another thread talks to a card.
#pragma once
#include "cardsim/Card.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace CardSim {

class ReaderBank {
public:
    enum class Disposition { Leave, Reset, Unpower, Eject };

    void AddReader(const std::string& name);
    // Unplugs a reader with the card in it; false when it is unknown.
    bool RemoveReader(const std::string& name);
    std::vector<std::string> Readers() const;
    // Puts a card into an empty reader; false when the reader is unknown or full.
    bool Insert(const std::string& reader, std::unique_ptr<Card> card);
    // Takes the card out (nullptr when there is none).
    std::unique_ptr<Card> Remove(const std::string& reader);
    bool Present(const std::string& reader) const;
    // Rises by one at every insertion and removal, also those made by a fault.
    uint32_t EventCount(const std::string& reader) const;
    Bytes Atr(const std::string& reader) const;

    // Powers the card when it is not powered; false when the reader is empty.
    bool Connect(const std::string& reader);
    // The card's answer; empty when the reader is empty or the card left
    // before answering. A removal fault takes the card out of the reader
    // (`pulled=N`: after handing out the answer to command N).
    Bytes Transmit(const std::string& reader, const Bytes& command);
    void Release(const std::string& reader, Disposition disposition);
    // Runs f on the card of the reader under the bank's lock (no-op when empty).
    template <class F> void WithCard(const std::string& reader, F f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = slots_.find(reader);
        if (it != slots_.end() && it->second.card)
            f(*it->second.card);
    }

private:
    struct Slot {
        std::unique_ptr<Card> card;
        uint32_t events = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Slot> slots_;
    // Cards that a fault, an eject or an unplugged reader took out: kept
    // until the bank goes, so that a test can still read their state.
    std::vector<std::unique_ptr<Card>> retired_;
};

} // namespace CardSim
