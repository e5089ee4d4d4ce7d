// What crossed the card's interface, for tests to assert on. Each line is
// "<kind>: <hex>" with kinds C (command as received), R (answer as sent),
// SC (secured command unwrapped), SR (plain answer before wrapping) and
// EV (event: power on, reset, power off, removed).
#pragma once
#include "cardsim/Bytes.h"

#include <fstream>
#include <string>

namespace CardSim {

class ApduLog {
public:
    struct Entry {
        std::string kind;
        std::string text;
    };

    // Also appends each line to the file (flushed at once); empty: memory only.
    void OpenFile(const std::string& path);
    void Add(const std::string& kind, const Bytes& bytes) { AddText(kind, ToHex(bytes)); }
    void AddText(const std::string& kind, const std::string& text);
    const std::vector<Entry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
    std::ofstream file_;
};

} // namespace CardSim
