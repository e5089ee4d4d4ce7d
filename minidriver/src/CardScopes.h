// Card scopes: one level of the reader-card pair's lock with the card
// opened (open scope), or opened and logged in (login scope), given back
// exactly at the scope's end on every path.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {
class ReaderCardPair;
}
} // namespace Tarnel

namespace TarnelMinidriver {

// A pair reference with one level of its lock.
class PairHolder {
public:
    explicit PairHolder(Tarnel::Core::ReaderCardPair& pair);
    PairHolder(PairHolder&& other) noexcept;
    PairHolder(const PairHolder&) = delete;
    PairHolder& operator=(const PairHolder&) = delete;
    PairHolder& operator=(PairHolder&&) = delete;
    ~PairHolder();

    Tarnel::Core::ReaderCardPair* Release();

private:
    Tarnel::Core::ReaderCardPair* pair_;
};

class OpenScope {
public:
    // Opens the card; a refusal is raised (the lock level is given back).
    explicit OpenScope(PairHolder holder);
    OpenScope(OpenScope&& other) noexcept;
    OpenScope(const OpenScope&) = delete;
    OpenScope& operator=(const OpenScope&) = delete;
    OpenScope& operator=(OpenScope&&) = delete;
    ~OpenScope();

    Tarnel::Core::ReaderCardPair* Release();
    bool Owns() const { return pair_ != nullptr; }

private:
    void End() noexcept;

    Tarnel::Core::ReaderCardPair* pair_;
};

class LoginScope {
public:
    // Logs in with the card PIN number and the PIN (none for a PIN pad).
    LoginScope(OpenScope open, uint32_t cardPin, const uint8_t* pin, uint32_t pinLength);
    LoginScope(LoginScope&& other) noexcept;
    LoginScope(const LoginScope&) = delete;
    LoginScope& operator=(const LoginScope&) = delete;
    LoginScope& operator=(LoginScope&&) = delete;
    ~LoginScope();

    bool Owns() const { return pair_ != nullptr; }

private:
    void End() noexcept;

    Tarnel::Core::ReaderCardPair* pair_;
    bool loggedIn_ = false;
};

// An open scope on a pair: takes a lock level and opens the card.
OpenScope OpenCard(Tarnel::Core::ReaderCardPair& pair);

} // namespace TarnelMinidriver
