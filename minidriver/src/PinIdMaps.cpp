#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {

qelwin::PIN_ID MinidriverPinIdFromCardPin(uint32_t cardPin)
{
    static const qelwin::PIN_ID kPinIds[] = {0, 1, 2, 1, 3, 4};
    if (cardPin >= sizeof(kPinIds) / sizeof(kPinIds[0]))
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER);
    return kPinIds[cardPin];
}

uint32_t CardPinFromMinidriverPinId(qelwin::PIN_ID pinId)
{
    switch (pinId) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 5;
    default:
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER, "Attempted to login with unknown PIN ID");
    }
}

} // namespace TarnelMinidriver
