// What the members that write to the card share: the card held open for a
// scope, the login from the token's PIN cache and the results of card
// writes.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>

#include "common/CoreResult.h"
#include "core/ReaderCardPair.h"
#include "lists/LockableEntry.h"
#include "core/CoreObject.h"

namespace Tarnel {
namespace Pkcs11 {

// Holds the card open for a scope.
class OpenCardScope {
public:
    explicit OpenCardScope(Core::ReaderCardPair& pair) : pair_(pair), open_(pair.OpenCard() == Core::OK) {}
    ~OpenCardScope()
    {
        if (open_)
            pair_.CloseCard();
    }
    OpenCardScope(const OpenCardScope&) = delete;
    OpenCardScope& operator=(const OpenCardScope&) = delete;
    bool IsOpen() const { return open_; }

private:
    Core::ReaderCardPair& pair_;
    bool open_;
};

// Logs the card in with the PIN the token's PIN cache holds, as code
// `authCode` (1 user PIN, 3 eSign PIN), the card checking an expired user
// PIN first; the cache's placeholder is entered on the reader's PIN pad on
// the protected authentication path. A cache that cannot be read (empty,
// another caller's) gives CKR_FUNCTION_FAILED. The PIN read from the cache
// is wiped after use.
CK_RV LoginFromPinCache(Core::ReaderCardPair& pair, uint32_t authCode);
// The first step of that login: the PIN the token's PIN cache holds, read
// into `pin` with room for `*length` bytes (its length comes back there).
// A PIN longer than the room, a cache that cannot be read or no cache is
// logged and gives CKR_FUNCTION_FAILED, the room wiped.
CK_RV ReadPinCache(Core::ReaderCardPair& pair, uint8_t* pin, size_t* length);
// The result of that login: cancelled or timed out on the PIN pad
// CKR_FUNCTION_CANCELED, the PIN refusals as the card gives them, anything
// else logged and CKR_FUNCTION_FAILED.
CK_RV PinCacheLoginResult(int32_t result);

class Pkcs11Provider;
class SessionGroup;

// Loads the token's objects from the card unless they are loaded already
// (the group locked by the caller).
CK_RV LoadObjectsOnce(Pkcs11Provider& provider, SessionGroup& group);

// An object of a loaded object list and the slot's reader-card pair,
// locked for the holder's scope: CKR_FUNCTION_FAILED when the list is not
// loaded or the pair is missing, CKR_OBJECT_HANDLE_INVALID for an unknown
// handle.
class TokenObject {
public:
    TokenObject(Pkcs11Provider& provider, SessionGroup& group, CK_OBJECT_HANDLE handle);
    CK_RV Status() const { return status_; }
    Core::ReaderCardPair& Pair() const { return *pair_; }
    Core::CoreObject& Object() const { return *object_; }

private:
    EntryLock<Core::ReaderCardPair> pair_;
    Core::CoreObject* object_ = nullptr;
    CK_RV status_ = CKR_OK;
};

// Whether the card left the reader during a card operation that failed
// with `result`: no card (115), or the reader, asked again, holds none.
bool CardHasLeft(Core::ReaderCardPair& pair, int32_t result);

// A failed card write: the card gone CKR_DEVICE_REMOVED, 100
// CKR_HOST_MEMORY, 120 (the card is full) CKR_DEVICE_MEMORY, anything else
// CKR_FUNCTION_FAILED.
inline CK_RV CardWriteResult(Core::ReaderCardPair& pair, int32_t result)
{
    if (result == Core::ERR_NO_MEMORY)
        return CKR_HOST_MEMORY;
    if (result == Core::ERR_CARD_NO_MEMORY)
        return CKR_DEVICE_MEMORY;
    return CardHasLeft(pair, result) ? CKR_DEVICE_REMOVED : CKR_FUNCTION_FAILED;
}

// A failed key-pair generation: as a card write, and no free eSign key
// slot (128) CKR_DEVICE_MEMORY too.
inline CK_RV KeyGenerationResult(Core::ReaderCardPair& pair, int32_t result)
{
    return result == Core::ERR_ESIGN_NO_FREE_SLOT ? CKR_DEVICE_MEMORY : CardWriteResult(pair, result);
}

// The length of a data object's value as the pair's file-storage calls
// take it: a length beyond 32 bits stays too large (never wraps to a
// small one), so the pair refuses it as it refuses anything above its
// 16 kB bound.
inline uint32_t FileStorageLength(size_t length)
{
    return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

} // namespace Pkcs11
} // namespace Tarnel
