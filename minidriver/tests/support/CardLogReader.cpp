/*
 * Parses the whole log anew on each call and remembers just how many commands were already seen,
 * so Since returns the tail beyond that count and Mark moves the count to the end.
 */
#include "CardLogReader.h"

#include <algorithm>
#include <cstdlib>

#include "CspHarness.h"

namespace MinidriverTest {

CardLogReader::CardLogReader(int n)
{
    const char* path = std::getenv(("CARDSIM_LOG_" + std::to_string(n)).c_str());
    path_ = path != nullptr ? path : "";
    Mark();
}

std::vector<CardCommand> CardLogReader::All() const
{
    std::vector<CardCommand> commands;
    for (const std::string& line : ReadLines(path_)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        const std::string kind = line.substr(0, colon);
        const std::string text = line.substr(colon + 2);
        if (kind == "C") {
            commands.push_back(CardCommand{text, "", false});
        } else if (kind == "SC" && !commands.empty()) {
            // Replaces the wire form of the last command. Once secured is set, a plain "R" line is
            // ignored, so C, SC, SR, R yields one command with the answer from SR.
            commands.back().command = text;
            commands.back().secured = true;
        } else if (!commands.empty() && (kind == "SR" || (kind == "R" && !commands.back().secured))) {
            commands.back().answer = text;
        }
    }
    return commands;
}

std::vector<CardCommand> CardLogReader::Since()
{
    std::vector<CardCommand> all = All();
    // The min keeps the start iterator in range if the log has become shorter since the last call.
    std::vector<CardCommand> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
}

void CardLogReader::Mark()
{
    seen_ = All().size();
}

} // namespace MinidriverTest
