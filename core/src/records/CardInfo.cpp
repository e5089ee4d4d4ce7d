/*
 * Zeroes the whole object and then sets the PIN defaults, so members that own memory or virtual
 * functions must not be added.
 */
#include "core/CardInfo.h"

#include <cstring>

namespace Tarnel {
namespace Core {

void CardInfo::Reset()
{
    std::memset(this, 0, sizeof(*this));
    maxPinLength = 12;
    minPinLength = 4;
    maxPukLength = 12;
    minPukLength = 4;
    effectiveMinPinLength = 0;
    maxPin2Length = 12;
    minPin2Length = 4;
    for (PinPolicy& policy : pinPolicy) {
        policy.maxLength = 255;
        policy.allowedClasses = 1;
    }
}

} // namespace Core
} // namespace Tarnel
