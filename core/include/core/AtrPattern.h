// Recognition of the card products by their answer to reset.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarnel {
namespace Core {

struct AtrPattern {
    char name[64];
    uint8_t atr[36];
    uint8_t mask[36];
    uint32_t length;
    uint32_t cardType;
};

// The known patterns in the order they are tried.
const AtrPattern* AtrPatterns(size_t* count);

// True when the ATR has the pattern's length and agrees with it on every masked bit.
bool AtrMatches(const AtrPattern& pattern, const uint8_t* atr, size_t length);

// The card type of the first matching pattern; 0 when none matches.
uint32_t CardTypeFromAtr(const uint8_t* atr, size_t length);

// The product name that the profile of a card type shows as its card name
// ("" for an unknown type).
const char* CardNameOfType(uint32_t cardType);

} // namespace Core
} // namespace Tarnel
