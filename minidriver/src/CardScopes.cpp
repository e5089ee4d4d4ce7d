#include "CardScopes.h"

#include <utility>

#include "MinidriverErrors.h"
#include "core/ReaderCardPair.h"

namespace TarnelMinidriver {

PairHolder::PairHolder(Tarnel::Core::ReaderCardPair& pair) : pair_(&pair)
{
    pair_->Lock();
}

PairHolder::PairHolder(PairHolder&& other) noexcept : pair_(std::exchange(other.pair_, nullptr)) {}

PairHolder::~PairHolder()
{
    if (pair_ != nullptr)
        pair_->Unlock();
}

Tarnel::Core::ReaderCardPair* PairHolder::Release()
{
    return std::exchange(pair_, nullptr);
}

OpenScope::OpenScope(PairHolder holder) : pair_(holder.Release())
{
    if (pair_ == nullptr)
        return;
    // A constructor that throws runs no destructor: give back here what the
    // scope's end would.
    try {
        RaiseCoreResult(pair_->OpenCard(), pair_, "");
    } catch (...) {
        End();
        throw;
    }
}

OpenScope::OpenScope(OpenScope&& other) noexcept : pair_(std::exchange(other.pair_, nullptr)) {}

OpenScope::~OpenScope()
{
    End();
}

void OpenScope::End() noexcept
{
    Tarnel::Core::ReaderCardPair* pair = std::exchange(pair_, nullptr);
    if (pair == nullptr)
        return;
    try {
        pair->CloseCard();
    } catch (...) {
    }
    pair->Unlock();
}

Tarnel::Core::ReaderCardPair* OpenScope::Release()
{
    return std::exchange(pair_, nullptr);
}

LoginScope::LoginScope(OpenScope open, uint32_t cardPin, const uint8_t* pin, uint32_t pinLength)
    : pair_(open.Release())
{
    if (pair_ == nullptr)
        return;
    try {
        RaiseCoreResult(pair_->Login(cardPin, pin, pinLength, 0), pair_, "");
    } catch (...) {
        End();
        throw;
    }
    loggedIn_ = true;
}

LoginScope::LoginScope(LoginScope&& other) noexcept
    : pair_(std::exchange(other.pair_, nullptr)), loggedIn_(other.loggedIn_)
{
}

LoginScope::~LoginScope()
{
    End();
}

void LoginScope::End() noexcept
{
    Tarnel::Core::ReaderCardPair* pair = std::exchange(pair_, nullptr);
    if (pair == nullptr)
        return;
    try {
        if (loggedIn_)
            pair->Logout();
        pair->CloseCard();
    } catch (...) {
    }
    pair->Unlock();
}

OpenScope OpenCard(Tarnel::Core::ReaderCardPair& pair)
{
    return OpenScope(PairHolder(pair));
}

} // namespace TarnelMinidriver
