/*
 * Sets, changes and unblocks a card's PINs through the Tarnel core and tells whether the user PIN
 * has expired. Each of the three operations prepares the codes as bytes, opens the card for the
 * length of the call, and hands the result to CheckCoreResult, which throws on failure. The
 * numeric kind serves both as the core's code number and, cast to CoreAuthCode, to name the
 * refused code in the error.
 */
#include "certmgr/extensions/starcos/PINUtils.h"

#include <cstring>
#include <ctime>
#include <utility>

#include "PinBytes.h"
#include "certmgr/extensions/starcos/CardScopes.h"
#include "core/CardInfo.h"
#include "core/PinStateRecords.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

constexpr int64_t kTicksPerSecond = 10000000LL;
// 86,400 seconds of 10,000,000 ticks each.
constexpr int64_t kTicksPerDay = 864000000000LL;
constexpr uint8_t kPolicyExpiry = 0x02;
constexpr uint32_t kStarcos37 = 4;

} // namespace

PINUtils::PINUtils(Reader* reader) : PINUtils(reader, L"Reader is not managed using TarnelCore") {}

// The refusal text is a parameter so that a derived class can word the error its own way.
PINUtils::PINUtils(Reader* reader, const wchar_t* refusal) : Extension<Reader>(reader)
{
    if (!TarnelBase::Of(reader))
        throw Exceptions::InvalidArgument(0, refusal, 0, L"reader");
}

PINUtils::~PINUtils() = default;

LockedPair PINUtils::FetchPair() { return TarnelBase::Of(GetTarget())->GetReaderCardPair(); }

void PINUtils::InitPIN(int kind, const std::wstring& pin)
{
    // Declared before the scope, so the bytes outlive the open card: locals are destroyed in
    // reverse order.
    PinBytes code(pin);
    CardOpenScope open(FetchPair());
    const int32_t result =
        open.Pair()->InitAuthCode(static_cast<uint32_t>(kind), code.Data(), static_cast<uint32_t>(code.Length()));
    CheckCoreResult(result, "ReaderCardPair::InitAuthCode", static_cast<CoreAuthCode>(kind));
}

void PINUtils::ChangePIN(int kind, const std::wstring& oldPin, const std::wstring& newPin)
{
    PinBytes oldCode(oldPin);
    PinBytes newCode(newPin);
    CardOpenScope open(FetchPair());
    const int32_t result =
        open.Pair()->ChangeAuthCode(static_cast<uint32_t>(kind), oldCode.Data(), static_cast<uint32_t>(oldCode.Length()),
                                    newCode.Data(), static_cast<uint32_t>(newCode.Length()));
    CheckCoreResult(result, "ReaderCardPair::ChangeAuthCode", static_cast<CoreAuthCode>(kind));
}

void PINUtils::UnblockPIN(int kind, const std::wstring& puk, const std::wstring& newPin)
{
    PinBytes pukCode(puk);
    PinBytes newCode(newPin);
    CardOpenScope open(FetchPair());
    const int32_t result = open.Pair()->UnblockAuthCode(static_cast<uint32_t>(kind), pukCode.Data(),
                                                        static_cast<uint32_t>(pukCode.Length()), newCode.Data(),
                                                        static_cast<uint32_t>(newCode.Length()), true);
    // The PUK is the code the card verifies.
    CheckCoreResult(result, "ReaderCardPair::UnblockAuthCode", CoreAuthCode::PUK);
}

bool PINUtils::UsePINPad(int operation, int, bool defaultValue) { return operation == 0 ? defaultValue : false; }

bool PINUtils::IsPINExpired(int kind)
{
    if (kind != static_cast<int>(CoreAuthCode::UserPIN))
        return false;
    LockedPair pair = FetchPair();
    const Tarnel::Core::CardInfo* info = pair->GetCardInfo(false);
    // A PIN expires only if the card's policy was read and its expiry flag is set; without card
    // information the answer is no.
    if (!info || !info->pinPolicyValid || !(info->pinPolicy[1].flags & kPolicyExpiry))
        return false;
    // Copied so that a terminator can be forced into the last byte; the parser then cannot run
    // past the field.
    char text[sizeof info->lastPinChange];
    std::memcpy(text, info->lastPinChange, sizeof text);
    text[sizeof text - 1] = '\0';
    int64_t changed = 0;
    // A date that cannot be read counts as a change long ago.
    if (!Tarnel::Core::PinStateRecords::LastPinChangeTicks(text, &changed))
        changed = 0;
    const int64_t now = static_cast<int64_t>(std::time(nullptr)) * kTicksPerSecond;
    // With 90 days of validity the limit is 77,760,000,000,000 ticks, and a PIN of exactly that
    // age is still valid. A change time of 0 lies in 1970, so it exceeds any usual period.
    return now - changed > static_cast<int64_t>(info->pinPolicy[1].validityDays) * kTicksPerDay;
}

// UnblockPIN passes the new PIN to the core whatever the answer here.
bool PINUtils::UnblockSetsNewPIN() { return FetchPair()->GetCardType() != kStarcos37; }

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc
