// The smart-card database of Windows in the registry stand-in: each card
// type is a key below HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Cryptography\Calais\SmartCards\<card name>" with the
// values "ATR" and "ATRMask" (REG_BINARY, the mask optional: all bits
// count) and, as the providers of the card's keys, "Crypto Provider" and
// "Smart Card Key Storage Provider" (REG_SZ). The database decides which
// provider gets a card's keys: it is read only from a machine file only
// root may change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelwin {

inline constexpr const char* kSmartCardDatabaseKey = "SOFTWARE\\Microsoft\\Cryptography\\Calais\\SmartCards";

// SCardListCards for an ATR: the names of the card types whose masked ATR
// equals the masked card ATR, in the database's order. The card's ATR may
// carry zero bytes after a shorter registered ATR (callers pad ATRs to 36
// bytes). An unreadable database lists nothing.
std::vector<std::wstring> SCardListCardsForAtr(const std::vector<uint8_t>& atr);

} // namespace qelwin
