/*
 * Finds the names of the cards whose recorded ATR fits a given one. The lookup walks the subkeys
 * of the card database in the registry, reads a pattern and an optional mask from each, and keeps
 * the names that match. A database that cannot be opened gives an empty list, and a card without a
 * usable pattern is passed over.
 */
#include "platform/SmartCardDatabase.h"

#include "platform/Registry.h"
#include "platform/TextConv.h"

namespace qelwin {
namespace {

// ATRs are at most 36 bytes; a longer value is not an ATR.
constexpr DWORD kAtrLimit = 36;
constexpr DWORD kNameLimit = 256;

std::vector<uint8_t> Binary(HKEY key, const char* name)
{
    std::vector<uint8_t> value(kAtrLimit);
    DWORD size = kAtrLimit;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, value.data(), &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size > kAtrLimit)
        return {};
    value.resize(size);
    return value;
}

// Without a mask every bit counts. Pattern 3B 00 with mask FF 00 accepts the ATR 3B 65, and also
// 3B 65 00, since bytes past the pattern must be zero. A mask of another length than the pattern
// refuses the card.
bool Matches(const std::vector<uint8_t>& atr, const std::vector<uint8_t>& pattern, const std::vector<uint8_t>& mask)
{
    if (pattern.empty() || atr.size() < pattern.size() || (!mask.empty() && mask.size() != pattern.size()))
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const uint8_t bits = mask.empty() ? 0xFF : mask[i];
        if ((atr[i] & bits) != (pattern[i] & bits))
            return false;
    }
    for (size_t i = pattern.size(); i < atr.size(); ++i)
        if (atr[i] != 0)
            return false;
    return true;
}

} // namespace

std::vector<std::wstring> SCardListCardsForAtr(const std::vector<uint8_t>& atr)
{
    std::vector<std::wstring> cards;
    HKEY database = nullptr;
    if (RegOpenRootWrittenMachineKeyA(kSmartCardDatabaseKey, KEY_READ, &database) != ERROR_SUCCESS)
        return cards;
    for (DWORD index = 0;; ++index) {
        char name[kNameLimit];
        DWORD chars = kNameLimit;
        if (RegEnumKeyExA(database, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY card = nullptr;
        if (RegOpenKeyExA(database, name, 0, KEY_QUERY_VALUE, &card) != ERROR_SUCCESS)
            continue;
        const bool matches = Matches(atr, Binary(card, "ATR"), Binary(card, "ATRMask"));
        RegCloseKey(card);
        if (matches)
            cards.push_back(Utf8ToWideLossy(name));
    }
    RegCloseKey(database);
    return cards;
}

} // namespace qelwin
