#include <cstddef>

#include "core/PinCache.h"
#include "entry/CardWork.h"
#include "entry/CoreResultMapping.h"
#include "entry/Pkcs11Provider.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

CK_RV LoginFromPinCache(Core::ReaderCardPair& pair, uint32_t authCode)
{
    uint8_t pin[64];
    size_t length = sizeof pin;
    if (pair.GetPinCache() == nullptr || !pair.GetPinCache()->HasPin() || pair.GetPinCache()->Read(pin, &length) != 0)
        return CKR_USER_NOT_LOGGED_IN;
    const int32_t result = pair.Login(authCode, pin, static_cast<uint32_t>(length), 1);
    volatile uint8_t* wipe = pin;
    for (size_t i = 0; i < sizeof pin; ++i)
        wipe[i] = 0;
    return result == 0 ? CKR_OK : MapCoreResult(pair, result, MapPinPolicy | MapPinExpired | UnmappedAsWsc);
}

TokenObject::TokenObject(Pkcs11Provider& provider, SessionGroup& group, CK_OBJECT_HANDLE handle)
    : pair_(group.Objects().IsLoaded() ? provider.LockPairOf(group) : nullptr)
{
    if (!pair_)
        status_ = CKR_FUNCTION_FAILED;
    else if ((object_ = group.Objects().FindObject(handle)) == nullptr)
        status_ = CKR_OBJECT_HANDLE_INVALID;
}

CK_RV LoadObjectsOnce(Pkcs11Provider& provider, SessionGroup& group)
{
    if (group.Objects().IsLoaded())
        return CKR_OK;
    EntryLock<Core::ReaderCardPair> pair(provider.LockPairOf(group));
    if (!pair)
        return CKR_FUNCTION_FAILED;
    LogPkcs11(3, "    pridavam objekty do seznamu");
    return group.Objects().AddAllObjectsFromCard(*pair);
}

} // namespace Pkcs11
} // namespace Tarnel
