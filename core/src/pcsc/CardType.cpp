#include "core/CardType.h"

namespace Tarnel {
namespace Core {

const char* CardTypeName(uint32_t cardType)
{
    switch (cardType) {
    case CardTypeStarcos30:
        return "CardTypeStarcos30";
    case CardTypeStarcos35:
        return "CardTypeStarcos35";
    case CardTypeStarcos35eSIGN:
        return "CardTypeStarcos35eSIGN";
    case CardTypeStarcos37:
        return "CardTypeStarcos37";
    default:
        return "CardTypeUnknown";
    }
}

} // namespace Core
} // namespace Tarnel
