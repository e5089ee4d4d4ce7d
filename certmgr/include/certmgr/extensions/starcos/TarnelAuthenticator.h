// Logs the card core's pair of a card in with the right code, asking
// through the card's PIN dialog, its PIN-pad prompt, or not at all on an
// operator reader.
#pragma once

#include "certmgr/Card.h"
#include "certmgr/extensions/ExtensionBase.h"
#include "certmgr/extensions/starcos/CardScopes.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class TarnelAuthenticator : public Extension<Card> {
public:
    // InvalidArgument "Card not managed by Tarnel libraries" without the
    // card core behind the card's reader.
    explicit TarnelAuthenticator(Card* card);
    ~TarnelAuthenticator() override;

    // Opens the card of the holder's pair and logs it in. dialogMode and
    // dialogKind are what the dialog is shown with (DialogMode,
    // DialogPinKind). A pair of another card is InvalidArgument, a refused
    // dialog UserCancelled.
    CardLoginScope Authenticate(LockedPair holder, CoreAuthCode authCode, int dialogMode, int dialogKind);

    // The card's authenticator, created on demand; null when it has none.
    static TarnelAuthenticator* Of(Card* card);
    // The same, or InvalidArgument "Card not managed by Tarnel libraries".
    // Taken before the pair: creating it may ask the module.
    static TarnelAuthenticator& Require(Card* card);
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
