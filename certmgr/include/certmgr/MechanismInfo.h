// What C_GetMechanismInfo tells of one mechanism of a slot.
#pragma once

#include "certmgr/Pkcs11.h"

namespace QelCertMgrc {

struct MechanismInfo {
    CK_MECHANISM_TYPE type = 0;
    CK_ULONG minKeySize = 0;
    CK_ULONG maxKeySize = 0;
    CK_FLAGS flags = 0;
};

} // namespace QelCertMgrc
