// Key-origin proofs for public keys generated on the card.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


int32_t StarcosCard::ComputeProof(CardPublicKeyRecord*, uint8_t*, uint32_t*)
{
    return NotYetBuilt(ClassName(), "ComputeProof");
}

int32_t StarcosCard::readPublicKeyFile(CardPublicKeyRecord*, uint8_t*, uint32_t*)
{
    return NotYetBuilt(ClassName(), "readPublicKeyFile");
}

} // namespace Core
} // namespace Tarnel
