// Public keys read back from key-pair files, and removal of a key-pair directory.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


int32_t StarcosCard::ExportCardPublicKey(CardPublicKeyRecord*, int)
{
    return NotYetBuilt(ClassName(), "ExportCardPublicKey");
}

CardPublicKey* StarcosCard::GetCardPublicKey(CardPublicKeyRecord*, bool)
{
    return nullptr;
}

int32_t StarcosCard::DeleteKeyPairDf(uint32_t)
{
    return NotYetBuilt(ClassName(), "DeleteKeyPairDf");
}

} // namespace Core
} // namespace Tarnel
