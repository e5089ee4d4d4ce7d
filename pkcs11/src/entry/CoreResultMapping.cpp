/*
 * Translates a card core result into the CKR code a PKCS#11 caller sees. Results with a code of
 * their own return straight from the switch; the others fall out of it to one shared log line and
 * CKR_FUNCTION_FAILED.
 */
#include "entry/CoreResultMapping.h"

#include "common/CoreResult.h"
#include "core/ReaderCardPair.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

CK_RV MapCoreResult(const Core::ReaderCardPair& pair, int32_t result, unsigned additions)
{
    switch (result) {
    case Core::OK:
        return CKR_OK;
    case Core::WARN_SPE_CANCELED_BY_USER:
        return CKR_FUNCTION_CANCELED;
    case Core::ERR_CARD_NOT_PRESENT:
        return CKR_TOKEN_NOT_PRESENT;
    case Core::ERR_CARD_AUTH_CODE_NOT_INITIALIZED:
        return CKR_USER_PIN_NOT_INITIALIZED;
    case Core::ERR_CARD_AUTH_CODE_BLOCKED:
        return CKR_PIN_LOCKED;
    case Core::ERR_CARD_AUTH_CODE_INVALID:
        return CKR_PIN_INCORRECT;
    case Core::ERR_PIN_POLICY_VIOLATED:
        // Without the MapPinPolicy bit the result leaves the switch and is logged as unmapped.
        // With additions 3 both PIN cases are mapped, with 2 only the expired one.
        if (additions & MapPinPolicy)
            return CKR_PIN_INVALID;
        break;
    case Core::ERR_PIN_EXPIRED:
        if (additions & MapPinExpired)
            return CKR_PIN_EXPIRED;
        break;
    case Core::ERR_SCARD_FCE_FAILED:
        LogPkcs11(1, "WSC ERROR: 0x%X", pair.GetLastError());
        return CKR_FUNCTION_FAILED;
    default:
        break;
    }
    if (additions & UnmappedAsWsc)
        LogPkcs11(1, "WSC ERROR: 0x%X", pair.GetLastError());
    else
        LogPkcs11(1, "Core ERROR: %d", static_cast<int>(result));
    return CKR_FUNCTION_FAILED;
}

} // namespace Pkcs11
} // namespace Tarnel
