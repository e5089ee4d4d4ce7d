#include "certmgr/extensions/starcos/TarnelBase.h"

#include "certmgr/Card.h"
#include "certmgr/DynamicLibrary.h"
#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

void PairUnlock::operator()(Tarnel::Core::ReaderCardPair* pair) const
{
    if (pair)
        pair->Unlock();
}

TarnelBase::TarnelBase(Reader* reader) : Extension<Reader>(reader)
{
    PKCS11Module* module = reader->GetModule();
    if (!module->IsTarnelModule())
        throw Exceptions::InvalidArgument(0, L"Reader is not managed using Tarnel libraries", 0, L"reader");
    getReaderCardPair_ =
        reinterpret_cast<GetReaderCardPairFn>(module->GetLibrary().GetFunction("C_GetReaderCardPair"));
}

TarnelBase::~TarnelBase() = default;

TarnelBase* TarnelBase::Of(Reader* reader) { return reader ? reader->GetOrCreateExtension<TarnelBase>() : nullptr; }

TarnelBase* TarnelBase::Of(Card* card)
{
    Reader* reader = card ? card->GetReader() : nullptr;
    if (!reader)
        throw Exceptions::CardError(0, std::wstring(), CKR_TOKEN_NOT_PRESENT);
    return Of(reader);
}

LockedPair TarnelBase::PairOf(Card* card)
{
    TarnelBase* base = Of(card);
    if (!base)
        throw Exceptions::InvalidArgument(0, L"Card not managed by Tarnel libraries", 0, L"card");
    return base->GetReaderCardPair();
}

LockedPair TarnelBase::GetReaderCardPair()
{
    Tarnel::Core::ReaderCardPair* pair = nullptr;
    CK_RV rv = getReaderCardPair_(GetTarget()->GetSlotId(), &pair);
    LockedPair locked(rv == CKR_OK ? pair : nullptr, PairUnlock{this});
    if (rv != CKR_OK)
        Exceptions::CheckRV(rv, true);
    if (rv != CKR_OK || !pair)
        Exceptions::ThrowUnhandled(static_cast<int32_t>(rv), "C_GetReaderCardPair");
    return locked;
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
