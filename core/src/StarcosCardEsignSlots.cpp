// eSign key slots: free slots, generation into a slot, termination.
#include "NotYetBuilt.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {


// Card:: is needed here: an unqualified call would come back to this method and recurse without
// end. The base result is handed on as it is.
int32_t StarcosCard::getFreeEsignKeyPair(const std::vector<EsignKeySlot>& candidates,
                                         std::vector<EsignKeySlot>* freeSlots, uint32_t wantedCount)
{
    return Card::getFreeEsignKeyPair(candidates, freeSlots, wantedCount);
}

// The two key record pointers are not written; after the refusal they hold what the caller put
// there.
int32_t StarcosCard::GenerateKeyPairEsign(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**,
                                          CardPublicKeyRecord**, const RsaPrivateKeyData*)
{
    return NotYetBuilt(ClassName(), "GenerateKeyPairEsign");
}

int32_t StarcosCard::GenerateKeyPairEsign(CardContainerRecord*, uint32_t, CardPrivateKeyRecord**,
                                          CardPublicKeyRecord**, const KeyPairRequest&)
{
    return NotYetBuilt(ClassName(), "GenerateKeyPairEsign");
}

// The three overloads log the same operation name, so the log does not show which one was called.
int32_t StarcosCard::TerminateEsignKey(uint8_t)
{
    return NotYetBuilt(ClassName(), "TerminateEsignKey");
}

int32_t StarcosCard::TerminateEsignKey(const CardPrivateKeyRecord*)
{
    return NotYetBuilt(ClassName(), "TerminateEsignKey");
}

int32_t StarcosCard::TerminateEsignKey(const CardPublicKeyRecord*)
{
    return NotYetBuilt(ClassName(), "TerminateEsignKey");
}

} // namespace Core
} // namespace Tarnel
