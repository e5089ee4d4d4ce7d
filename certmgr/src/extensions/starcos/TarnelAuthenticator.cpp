#include "certmgr/extensions/starcos/TarnelAuthenticator.h"

#include <memory>
#include <utility>

#include "DialogPin.h"
#include "PinBytes.h"
#include "PromptShown.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/extensions/starcos/TarnelModule.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

TarnelAuthenticator::TarnelAuthenticator(Card* card) : Extension<Card>(card)
{
    if (!TarnelBase::Of(card))
        throw Exceptions::InvalidArgument(0, L"Card not managed by Tarnel libraries", 0, L"card");
}

TarnelAuthenticator::~TarnelAuthenticator() = default;

TarnelAuthenticator* TarnelAuthenticator::Of(Card* card)
{
    return card ? card->GetOrCreateExtension<TarnelAuthenticator>() : nullptr;
}

TarnelAuthenticator& TarnelAuthenticator::Require(Card* card)
{
    TarnelAuthenticator* authenticator = Of(card);
    if (!authenticator)
        throw Exceptions::InvalidArgument(0, L"Card not managed by Tarnel libraries", 0, L"card");
    return *authenticator;
}

CardLoginScope TarnelAuthenticator::Authenticate(LockedPair holder, CoreAuthCode authCode, int dialogMode,
                                                 int dialogKind)
{
    Card* card = GetTarget();
    TarnelBase* base = TarnelBase::Of(card);
    if (!base)
        throw Exceptions::InvalidArgument(0, L"Card not managed by Tarnel libraries", 0, L"card");
    // Told by the binding that handed the pair out: fetching the pair once
    // more here would ask the module for its locks while the holder keeps
    // the pair's, the reverse of the module's own order.
    if (!holder || holder.get_deleter().origin != base)
        throw Exceptions::InvalidArgument(0, L"Pair is not from the same card as this authenticator", 0, L"pair");

    // Asked before the card is opened: a refusal leaves the card untouched.
    Tarnel::Core::ReaderCardPair* pair = holder.get();
    if (dialogKind == DialogUserPIN && pair->IsOperatorReader()) {
        PinBytes pin(Card::GetOperatorReaderPIN());
        return CardLoginScope(CardOpenScope(std::move(holder)), authCode, pin.Data(), pin.Length());
    }
    if (!pair->GetReader() || !pair->GetReader()->HasPinPad()) {
        PINDialog* dialog = card->GetPINDialog();
        if (!dialog)
            throw Exceptions::InvalidOperation(0, L"Card has no PINDialog");
        if (!dialog->Show(dialogMode, dialogKind))
            throw Exceptions::UserCancelled();
        DialogPin typed(dialog->GetPIN());
        PinBytes pin(typed.Text());
        return CardLoginScope(CardOpenScope(std::move(holder)), authCode, pin.Data(), pin.Length());
    }
    // The PIN is typed on the reader: the module's core shows its own
    // prompt where the program has given it one, else the card's.
    TarnelModule* module = card->GetReader()->GetModule()->GetTarnelModuleExtension();
    if (module && module->SupportsPINPadDialog())
        return CardLoginScope(CardOpenScope(std::move(holder)), authCode, nullptr, 0);
    PINPadDialog* prompt = card->GetPINPadDialog();
    if (!prompt)
        throw Exceptions::InvalidOperation(0, L"Card has no PINPadDialog");
    CardOpenScope open(std::move(holder));
    PromptShown shown(*prompt, dialogMode, dialogKind);
    return CardLoginScope(std::move(open), authCode, nullptr, 0);
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
