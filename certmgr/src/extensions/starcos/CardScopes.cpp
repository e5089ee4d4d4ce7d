#include "certmgr/extensions/starcos/CardScopes.h"

#include <utility>

#include "common/CoreResult.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

CardOpenScope::CardOpenScope(LockedPair pair) : pair_(std::move(pair))
{
    const int32_t result = pair_->OpenCard();
    if (result != Tarnel::Core::OK) {
        LockedPair failed = std::move(pair_); // unlocked, never closed: it did not open
        ThrowIfCardMissing(failed.get());
        ThrowCoreLibraryError(result, "ReaderCardPair::Open");
    }
}

CardOpenScope::~CardOpenScope()
{
    if (pair_)
        pair_->CloseCard();
}

CardLoginScope::CardLoginScope(CardOpenScope open, CoreAuthCode authCode, const unsigned char* pin, size_t length)
    : open_(std::move(open))
{
    const int32_t result = Pair()->Login(static_cast<uint32_t>(authCode), pin, static_cast<uint32_t>(length), 0);
    CheckCoreResult(result, "ReaderCardPair::Login", authCode);
    loggedIn_ = true;
}

CardLoginScope::CardLoginScope(CardLoginScope&& other) noexcept
    : open_(std::move(other.open_)), loggedIn_(std::exchange(other.loggedIn_, false))
{
}

CardLoginScope::~CardLoginScope()
{
    if (loggedIn_ && Pair())
        Pair()->Logout();
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
