// Key-pair deletion and attribute update.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


int32_t StarcosCard::UpdateKeyPairAttr(CardPrivateKeyRecord*, CardPublicKeyRecord*)
{
    return NotYetBuilt(ClassName(), "UpdateKeyPairAttr");
}

int32_t StarcosCard::DeleteKeyPair(CardPrivateKeyRecord*, CardPublicKeyRecord*)
{
    return NotYetBuilt(ClassName(), "DeleteKeyPair");
}

} // namespace Core
} // namespace Tarnel
