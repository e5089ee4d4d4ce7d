// Which cards are in the PC/SC readers and which Windows providers reach
// their keys: reader states and ATRs through the card core's PC/SC
// interface, card types and their CSP and KSP from the smart-card database.
#pragma once

#include <common/QelContainers.h>

#include <platform/WinSCardTypes.h>

#include <cstdint>
#include <string>

namespace QelCrypt2Lib {

// One card type that matches an inserted card; names empty when unknown.
struct WinCardParam {
    std::wstring cardName;
    std::wstring cspName;
    std::wstring kspName;
};

// One reader.
struct WinCardState {
    std::wstring readerName;
    qelstd::QelVector<WinCardParam> params;
    qelstd::QelVector<uint8_t> atr; // padded with zero bytes to 36
    int present = 0;
};

class WinCard {
public:
    // Establishes a user-scope context (kept 0 when that fails).
    WinCard();
    virtual ~WinCard();
    WinCard(const WinCard&) = delete;
    WinCard& operator=(const WinCard&) = delete;

    // Appends one state per reader (no card types, empty ATR, not present);
    // false when the readers cannot be listed or there are none.
    bool EnumerateReaders(qelstd::QelVector<WinCardState>& states);
    // Reads every reader's state at once with the timeout; true as soon as
    // one reader holds a card. Present readers get their ATR and card types.
    bool ReadCardStates(qelstd::QelVector<WinCardState>& states, uint32_t timeoutMs);
    // The card types registered for the ATR, with their providers.
    bool ListCardsForAtr(const qelstd::QelVector<uint8_t>& atr, qelstd::QelVector<WinCardParam>& params);
    // The card type's CSP (the answer: whether there is one) and KSP;
    // outputs unchanged when the card type is not registered.
    bool GetCardProviders(const std::wstring& cardName, std::wstring& csp, std::wstring& ksp);

private:
    qelwin::SCARDCONTEXT m_context = 0;
};

} // namespace QelCrypt2Lib
