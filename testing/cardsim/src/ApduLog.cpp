#include "cardsim/ApduLog.h"

namespace CardSim {

void ApduLog::OpenFile(const std::string& path)
{
    file_.open(path, std::ios::app);
}

void ApduLog::AddText(const std::string& kind, const std::string& text)
{
    // Bounded in memory: a long-running card keeps the latest lines.
    if (entries_.size() >= 100000)
        entries_.erase(entries_.begin(), entries_.begin() + 50000);
    entries_.push_back({kind, text});
    if (file_.is_open())
        file_ << kind << ": " << text << std::endl;
}

} // namespace CardSim
