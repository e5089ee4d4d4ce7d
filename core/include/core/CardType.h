// Card types of the four Starcos profiles.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

enum CardType : uint32_t {
    CardTypeUnknown = 0,
    CardTypeStarcos30 = 1,
    CardTypeStarcos35 = 2,
    CardTypeStarcos35eSIGN = 3,
    CardTypeStarcos37 = 4,
};

// "CardTypeStarcos30", ...; any value outside the table gives "CardTypeUnknown".
const char* CardTypeName(uint32_t cardType);

} // namespace Core
} // namespace Tarnel
