#include "cardsim/ReaderBank.h"

namespace CardSim {

void ReaderBank::AddReader(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[name];
}

bool ReaderBank::RemoveReader(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(name);
    if (it == slots_.end())
        return false;
    if (it->second.card)
        retired_.push_back(std::move(it->second.card));
    slots_.erase(it);
    return true;
}

std::vector<std::string> ReaderBank::Readers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, slot] : slots_)
        names.push_back(name);
    return names;
}

bool ReaderBank::Insert(const std::string& reader, std::unique_ptr<Card> card)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    if (it == slots_.end() || it->second.card || !card)
        return false;
    it->second.card = std::move(card);
    ++it->second.events;
    return true;
}

std::unique_ptr<Card> ReaderBank::Remove(const std::string& reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    if (it == slots_.end() || !it->second.card)
        return nullptr;
    ++it->second.events;
    it->second.card->PowerOff();
    return std::move(it->second.card);
}

bool ReaderBank::Present(const std::string& reader) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    return it != slots_.end() && it->second.card != nullptr;
}

uint32_t ReaderBank::EventCount(const std::string& reader) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    return it == slots_.end() ? 0 : it->second.events;
}

Bytes ReaderBank::Atr(const std::string& reader) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    return it == slots_.end() || !it->second.card ? Bytes{} : it->second.card->Atr();
}

bool ReaderBank::Connect(const std::string& reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    if (it == slots_.end() || !it->second.card)
        return false;
    if (!it->second.card->Powered())
        it->second.card->PowerOn();
    return true;
}

Bytes ReaderBank::Transmit(const std::string& reader, const Bytes& command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    if (it == slots_.end() || !it->second.card)
        return {};
    Bytes answer = it->second.card->Transmit(command);
    if (it->second.card->Removed()) {
        // A removal fault: the card leaves the reader, with its answer
        // when it was pulled after answering.
        retired_.push_back(std::move(it->second.card));
        ++it->second.events;
    }
    return answer;
}

void ReaderBank::Release(const std::string& reader, Disposition disposition)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = slots_.find(reader);
    if (it == slots_.end() || !it->second.card)
        return;
    switch (disposition) {
    case Disposition::Leave:
        break;
    case Disposition::Reset:
        it->second.card->Reset();
        break;
    case Disposition::Unpower:
        it->second.card->PowerOff();
        break;
    case Disposition::Eject:
        retired_.push_back(std::move(it->second.card));
        ++it->second.events;
        break;
    }
}

} // namespace CardSim
