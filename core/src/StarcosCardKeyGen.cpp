// Key-pair generation and import into files of the data directory.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


// Neither record pointer is written, and key data handed in for import is neither read nor copied;
// it stays with the caller.
int32_t StarcosCard::GenerateKeyPair(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**, CardPublicKeyRecord**,
                                     const RsaPrivateKeyData*)
{
    return NotYetBuilt(ClassName(), "GenerateKeyPair");
}

// Differs from the overload above by the last argument alone: a pointer there, a reference here.
// Passing nullptr therefore picks the other one.
int32_t StarcosCard::GenerateKeyPair(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**, CardPublicKeyRecord**,
                                     const KeyPairRequest&)
{
    return NotYetBuilt(ClassName(), "GenerateKeyPair");
}

// Logged under its own name, so the log can tell it from GenerateKeyPair.
int32_t StarcosCard::GenerateKeyPairQelApp(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**,
                                           CardPublicKeyRecord**, const RsaPrivateKeyData*)
{
    return NotYetBuilt(ClassName(), "GenerateKeyPairQelApp");
}

int32_t StarcosCard::GenerateKeyPairQelApp(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**,
                                           CardPublicKeyRecord**, const KeyPairRequest&)
{
    return NotYetBuilt(ClassName(), "GenerateKeyPairQelApp");
}

} // namespace Core
} // namespace Tarnel
