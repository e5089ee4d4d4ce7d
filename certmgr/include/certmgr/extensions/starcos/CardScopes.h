// The card opened, and logged in, for the length of one operation on the
// card core's pair. Each scope owns the pair's lock from the holder it takes
// over and releases everything it took on every exit.
#pragma once

#include <cstddef>

#include "certmgr/extensions/starcos/CheckCoreResult.h"
#include "certmgr/extensions/starcos/TarnelBase.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class CardOpenScope {
public:
    // Opens the card; a refusal is LibraryError "ReaderCardPair::Open", a
    // card no longer in the reader CardError CKR_TOKEN_NOT_PRESENT, and the
    // pair is unlocked.
    explicit CardOpenScope(LockedPair pair);
    CardOpenScope(CardOpenScope&& other) noexcept = default;
    CardOpenScope& operator=(CardOpenScope&&) = delete;
    // Closes the card once and unlocks the pair.
    ~CardOpenScope();

    Tarnel::Core::ReaderCardPair* Pair() const { return pair_.get(); }

private:
    LockedPair pair_;
};

class CardLoginScope {
public:
    // Logs in with the code (null and 0: entered on the reader's PIN pad);
    // a refusal goes through CheckCoreResult, the card is closed and the
    // pair unlocked.
    CardLoginScope(CardOpenScope open, CoreAuthCode authCode, const unsigned char* pin, size_t length);
    CardLoginScope(CardLoginScope&& other) noexcept;
    CardLoginScope& operator=(CardLoginScope&&) = delete;
    // Logs out (a failure is dropped), closes and unlocks.
    ~CardLoginScope();

    Tarnel::Core::ReaderCardPair* Pair() const { return open_.Pair(); }

private:
    CardOpenScope open_;
    bool loggedIn_ = false;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
