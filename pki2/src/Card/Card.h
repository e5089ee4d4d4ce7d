// The inserted cards over PC/SC and the smart-card database: the readers,
// the state and ATR of every reader at once, the card type of each ATR and
// the providers the database registers for it. One PC/SC context per
// object, released with it.
#pragma once

#include "pki2/CardIdentifier.h"

#include <common/QelContainers.h>
#include <platform/WinSCardTypes.h>

#include <memory>

namespace QelPKI2Lib {

class Card {
public:
    using WString = qelstd::QelBasicString<wchar_t>;

    Card() = default;
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;
    virtual ~Card();

    // Established on first use; 206 when it cannot be.
    qelwin::SCARDCONTEXT& Init();
    // In PC/SC's order; 206 without readers.
    qelstd::QelVector<WString> GetListReaders();
    // One CardIdentifierWin per known inserted card and registered provider,
    // the CryptoAPI provider first.
    qelstd::QelVector<std::unique_ptr<CardIdentifier>> GetInsertedCards(qelwin::DWORD timeout);
    // The providers registered for the card type of the ATR (36 bytes), the
    // CryptoAPI provider first; none, with a warning, for an unknown ATR.
    qelstd::QelVector<WString> GetCardByATR(const unsigned char* atr, WString& cardName);
    // Empty when the card type or the value is not registered.
    WString GetCardProviderFromReg(const WString& cardName, const WString& valueName);

private:
    qelwin::SCARDCONTEXT m_context = 0;
};

} // namespace QelPKI2Lib
