// Core results to CKR codes: one table for every member, with the
// additions some members make.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

namespace Tarnel {
namespace Core {
class ReaderCardPair;
}

namespace Pkcs11 {

enum CoreResultAdditions : unsigned {
    MapPinPolicy = 1,    // 133 → CKR_PIN_INVALID
    MapPinExpired = 2,   // 134 → CKR_PIN_EXPIRED
    UnmappedAsWsc = 4,   // other results logged with the pair's last error
};

// 0 OK, 2 cancelled, 102 PC/SC failure (logged with the pair's last error),
// 115 no card, 122 PIN not set up, 123 blocked, 124 wrong; any other result
// is logged and becomes CKR_FUNCTION_FAILED.
CK_RV MapCoreResult(const Core::ReaderCardPair& pair, int32_t result, unsigned additions = 0);

} // namespace Pkcs11
} // namespace Tarnel
