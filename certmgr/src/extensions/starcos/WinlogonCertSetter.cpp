#include "certmgr/extensions/starcos/WinlogonCertSetter.h"

#include <algorithm>

#include "certmgr/Object.h"
#include "certmgr/extensions/starcos/CheckCoreResult.h"
#include "certmgr/extensions/starcos/TarnelBase.h"
#include "core/CardRecords.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

constexpr uint32_t kWinlogonFlag = 0x04;

// The container of the card certificate with these bytes; the pair is the
// caller's.
Tarnel::Core::CardContainerRecord* ContainerOf(Tarnel::Core::ReaderCardPair* pair, const X509Certificate* certificate)
{
    if (!certificate)
        throw Exceptions::InvalidArgument(0, L"cert is nullptr", 0, L"cert");
    const auto& value = certificate->Value.GetValue();
    auto* list = pair->GetCertificateList(false);
    if (!list) {
        ThrowIfCardMissing(pair);
        throw Exceptions::InternalError(0, L"Couldn't get card cert list");
    }
    uint32_t id = 0;
    for (auto* record = list->GetFirst(&id); record; record = list->GetNext(&id)) {
        if (record->recordNumber == 0)
            continue;
        Tarnel::Core::CardCertificate* bytes = pair->GetCardCertificate(record, false);
        if (!bytes)
            throw Exceptions::InternalError(0, L"Couldn't get card cert");
        if (bytes->Length() != value.size() || !std::equal(value.begin(), value.end(), bytes->Data()))
            continue;
        Tarnel::Core::CardContainerRecord* container = pair->FindContainerOfCertificate(record);
        if (!container)
            throw Exceptions::InternalError(0, L"Couldn't find container for cert");
        return container;
    }
    throw Exceptions::InvalidArgument(0, L"Couldn't find cert on card", 0, L"cert");
}

} // namespace

WinlogonCertSetter::WinlogonCertSetter(Card* card) : Extension<Card>(card)
{
    if (!TarnelBase::Of(card))
        throw Exceptions::InvalidArgument(0, L"card doesn't support Winlogon containers", 0, L"card");
}

WinlogonCertSetter::~WinlogonCertSetter() = default;

bool WinlogonCertSetter::IsCertForWinLogon(const X509Certificate* certificate)
{
    LockedPair pair = TarnelBase::PairOf(GetTarget());
    return (ContainerOf(pair.get(), certificate)->common.flags & kWinlogonFlag) != 0;
}

void WinlogonCertSetter::SetCertForWinLogon(const X509Certificate* certificate)
{
    LockedPair pair = TarnelBase::PairOf(GetTarget());
    CheckCoreResult(pair->SetDefaultContainer(ContainerOf(pair.get(), certificate)),
                    "WinlogonCertSetter::SetCertForWinLogon", CoreAuthCode::UserPIN);
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
