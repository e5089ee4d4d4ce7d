/*
 * Carries out the steps that card operations share: logging in with the cached PIN, finding an
 * object with its pair locked, loading the object list once, and telling a removed card from other
 * failures. The login runs from ReadPinCache through the pair's Login to PinCacheLoginResult,
 * which turns the core result into a PKCS#11 code.
 */
#include <openssl/crypto.h>

#include <chrono>
#include <cstddef>
#include <thread>

#include "core/PinCache.h"
#include "core/Reader.h"
#include "platform/WinError.h"
#include "entry/CardWork.h"
#include "entry/Pkcs11Provider.h"
#include "entry/PinPadForLogin.h"
#include "logging/Pkcs11Log.h"
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

// Goes from the cheapest evidence to the dearest: the result itself, then the pair's last error,
// and finally the reader's current state.
bool CardHasLeft(Core::ReaderCardPair& pair, int32_t result)
{
    if (result == Core::ERR_CARD_NOT_PRESENT)
        return true;
    Core::Reader* reader = pair.GetReader();
    if (result == Core::OK || reader == nullptr)
        return false;
    const auto error = static_cast<int32_t>(pair.GetLastError());
    if (error == qelwin::SCARD_W_REMOVED_CARD || error == qelwin::SCARD_E_NO_SMARTCARD)
        return true;
    // A card that fell silent in the middle of a command: the reader may
    // report it gone only a moment later. Any other failure is asked once.
    const bool silent = error == qelwin::SCARD_E_COMM_DATA_LOST || error == qelwin::SCARD_E_NOT_TRANSACTED;
    // A silent card is polled every 50 ms for up to about 2 seconds. For other errors the deadline
    // is already reached at the first check, so the reader is asked once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(silent ? 2000 : 0);
    for (;;) {
        // A failed query proves nothing about the card, so it is not reported as gone.
        if (reader->UpdateReaderStateOwnContext(nullptr) != 0)
            return false;
        if (pair.GetCardState() < Core::CardStateUnpowered)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

CK_RV PinCacheLoginResult(int32_t result)
{
    switch (result) {
    case Core::OK:
        return CKR_OK;
    case Core::WARN_SPE_CANCELED_BY_USER:
    case Core::ERR_SPE_TIMEOUT_ELAPSED:
        return CKR_FUNCTION_CANCELED;
    case Core::ERR_CARD_NOT_PRESENT:
        return CKR_TOKEN_NOT_PRESENT;
    case Core::ERR_CARD_AUTH_CODE_NOT_INITIALIZED:
        return CKR_USER_PIN_NOT_INITIALIZED;
    case Core::ERR_CARD_AUTH_CODE_BLOCKED:
        return CKR_PIN_LOCKED;
    case Core::ERR_CARD_AUTH_CODE_INVALID:
        return CKR_PIN_INCORRECT;
    default:
        // Unlisted results share one return code, so the number is kept in the log.
        LogPkcs11(1, "SessionGroup::LoginFromPINCache(): chyba pri zalogovani z PIN cache: 0x%X",
                  static_cast<unsigned>(result));
        return CKR_FUNCTION_FAILED;
    }
}

CK_RV ReadPinCache(Core::ReaderCardPair& pair, uint8_t* pin, size_t* length)
{
    // Read may change *length, so the original size is saved for wiping the whole buffer on
    // failure.
    const size_t room = *length;
    const int read = pair.GetPinCache() != nullptr ? pair.GetPinCache()->Read(pin, length) : Core::ERR_PIN_CACHE_EMPTY;
    if (read == Core::OK)
        return CKR_OK;
    // The more exact code goes to the log alone; the caller gets CKR_FUNCTION_FAILED in either
    // case.
    const CK_RV rv = read == Core::ERR_BUFFER_TOO_SMALL ? CKR_BUFFER_TOO_SMALL : CKR_FUNCTION_FAILED;
    LogPkcs11(1, "SessionGroup::LoginFromPINCache(): chyba pri ziskavani PINu z cache: 0x%X", static_cast<unsigned>(rv));
    OPENSSL_cleanse(pin, room);
    return CKR_FUNCTION_FAILED;
}

CK_RV LoginFromPinCache(Core::ReaderCardPair& pair, uint32_t authCode)
{
    uint8_t pin[Core::LocalPinCache::kMaxPinLength];
    size_t length = sizeof pin;
    const CK_RV read = ReadPinCache(pair, pin, &length);
    if (read != CKR_OK)
        return read;
    int32_t result = Core::OK;
    {
        // The placeholder of a PIN-pad login is entered on the pad only on
        // the protected authentication path.
        PinPadForLogin pinPad(pair, GetConfigPkcs11().GetProtectAuthPath());
        // The card checks the user PIN's validity period before the PIN.
        result = pair.Login(authCode, pin, static_cast<uint32_t>(length), 0);
    }
    // Reached whether the login succeeded or not, so the PIN does not stay on the stack.
    OPENSSL_cleanse(pin, sizeof pin);
    return PinCacheLoginResult(result);
}

// The pair is locked just when the list is loaded, so an unloaded list and a missing pair both end
// as a null pair_. Callers must check Status() before Pair() or Object(), which dereference
// pointers that may be null.
TokenObject::TokenObject(Pkcs11Provider& provider, SessionGroup& group, CK_OBJECT_HANDLE handle)
    : pair_(group.Objects().IsLoaded() ? provider.LockPairOf(group) : nullptr)
{
    if (!pair_)
        status_ = CKR_FUNCTION_FAILED;
    else if ((object_ = group.Objects().FindObject(handle)) == nullptr)
        status_ = CKR_OBJECT_HANDLE_INVALID;
}

// The loaded check comes first, so repeated calls neither lock the pair nor read the card. The
// pair stays locked until the objects have been added.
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
