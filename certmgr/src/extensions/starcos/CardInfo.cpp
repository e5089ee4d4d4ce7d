#include "certmgr/extensions/starcos/CardInfo.h"

#include <algorithm>
#include <cstring>

#include "certmgr/TextConversions.h"
#include "certmgr/extensions/starcos/CheckCoreResult.h"
#include "certmgr/extensions/starcos/TarnelBase.h"
#include "core/CardInfo.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

// A fixed text field of the block, up to its terminator or its end.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

uint8_t Byte(uint32_t value) { return static_cast<uint8_t>(std::min<uint32_t>(value, 0xFF)); }

CardInfo::PinState PinStateOf(const Tarnel::Core::CardInfo& info, int code, uint32_t minLength, uint32_t minNewLength,
                              uint32_t maxLength)
{
    CardInfo::PinState state;
    state.triesLeft = info.authCodeTriesLeft[code];
    state.maxTries = info.authCodeMaxTries[code];
    state.blocked = info.authCodeBlocked[code] ? 1 : 0;
    state.initialized = info.authCodeInitialized[code] == 1 ? 1 : 0;
    state.minLength = Byte(minLength);
    state.minNewLength = Byte(minNewLength);
    state.maxLength = Byte(maxLength);
    return state;
}

CardInfo::PolicyGroup PolicyGroupOf(const Tarnel::Core::PinPolicy& policy)
{
    CardInfo::PolicyGroup group;
    group.enabled = policy.flags & 0x01;
    group.requiredClasses = policy.requiredClasses;
    group.allowedClasses = policy.allowedClasses;
    return group;
}

} // namespace

CardInfo::CardInfo(Card* card) : Extension<Card>(card)
{
    if (!TarnelBase::Of(card))
        throw Exceptions::InvalidArgument(0, L"Card cannot be accessed using TarnelCore", 0, L"card");
    Refresh();
}

CardInfo::~CardInfo() = default;

void CardInfo::Refresh()
{
    LockedPair pair = TarnelBase::PairOf(GetTarget());
    const Tarnel::Core::CardInfo* info = pair->GetCardInfo(false);
    if (!info)
        throw Exceptions::InvalidCardOperation(0, std::wstring(), CKR_TOKEN_NOT_PRESENT);
    pin = PinStateOf(*info, 1, info->minPinLength, std::max(info->minPinLength, info->effectiveMinPinLength),
                           info->maxPinLength);
    puk = PinStateOf(*info, 2, info->minPukLength, info->minPukLength, info->maxPukLength);
    storagePin = PinStateOf(*info, 3, info->minPin2Length, info->minPin2Length, info->maxPin2Length);
    holderFirstPart = MultiByte2WideChar(FieldText(info->clientInfo[1]), "UTF-8");
    holderSecondPart = MultiByte2WideChar(FieldText(info->clientInfo[2]), "UTF-8");
    company = MultiByte2WideChar(FieldText(info->clientInfo[3]), "UTF-8");
    issueDate = FieldText(info->fsText7);
    text5 = FieldText(info->fsText5);
    text6 = FieldText(info->fsText6);
    versionMajor = info->fsMajorVersion;
    versionMinor = info->fsMinorVersion;
    policyGroup1 = info->pinPolicyValid ? PolicyGroupOf(info->pinPolicy[1]) : PolicyGroup();
    policyGroup2 = info->pinPolicyValid ? PolicyGroupOf(info->pinPolicy[2]) : PolicyGroup();
}

std::pair<uint32_t, uint32_t> CardInfo::GetFreeEsignSlotCount(int kind)
{
    static const uint8_t kKeyTypes[] = {0x82, 0x84, 0x40};
    if (kind < 0 || kind > 2)
        return {0, 0};
    LockedPair pair = TarnelBase::PairOf(GetTarget());
    uint32_t counts[2] = {};
    CheckCoreResult(pair->GetFreeEsignSlotCount(kKeyTypes[kind], counts), "ReaderCardPair::GetFreeEsignSlotCount",
                    CoreAuthCode::UserPIN);
    return {counts[0], counts[1]};
}

bool CardInfo::IsPINChangeRequired() const
{
    return pin.initialized && !pin.blocked && pin.minLength < pin.minNewLength;
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
