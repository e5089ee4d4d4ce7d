// Test support: the commands a simulated card received, read from the APDU
// log that the card process writes (CARDSIM_LOG_<n>). A command sent in
// secure messaging is given in its plain form (the "SC:" line after its
// wire "C:" line), so tests compare what the card was asked to do.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace MinidriverTest {

struct CardCommand {
    std::string command; // hexadecimal, upper case, as logged
    std::string answer;  // the answer's data and status word
    bool secured = false;
};

class CardLogReader {
public:
    // The log of the card in reader `n` of the harness.
    explicit CardLogReader(int n);

    // Commands logged since the last call (or since construction).
    std::vector<CardCommand> Since();
    // Marks the current end of the log.
    void Mark();
    // Every command the card received.
    std::vector<CardCommand> All() const;

private:

    std::string path_;
    size_t seen_ = 0;
};

} // namespace MinidriverTest
