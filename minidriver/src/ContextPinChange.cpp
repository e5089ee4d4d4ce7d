// Changing the user PIN with the current one; the older change and unblock
// entries check their arguments and refuse.
#include "CardScopes.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "PinDialogSetup.h"
#include "VirtualFileSystem.h"
#include "WideText.h"
#include "common/QelLog.h"
#include "core/CardInfo.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// These two belong to the flags of CardChangeAuthenticatorEx, the next two to those of
// CardChangeAuthenticator and CardUnblockPin. The value 1 means something different in each pair,
// so they are not interchangeable.
constexpr w::DWORD kUnblock = 1;
constexpr w::DWORD kChangePin = 2;
constexpr w::DWORD kChallengeResponse = 1;
constexpr w::DWORD kPinPin = 2;

// Every byte of an allowed class and every required class present.
bool PinFulfillsPolicy(const uint8_t* pin, uint32_t length, const Tarnel::Core::PinPolicy& policy)
{
    // Collects the classes seen as bits. If classes 1 and 2 are required and only class 1 occurs,
    // present & 3 is 1, not 3, and the PIN fails. An empty PIN passes only if no class is
    // required.
    uint8_t present = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t kind = CharClass(pin[i]);
        if ((policy.allowedClasses & kind) == 0)
            return false;
        present |= kind;
    }
    return (present & policy.requiredClasses) == policy.requiredClasses;
}

// Makes a caller's wide string fit for a log line: at most 64 characters, with "?" for each unit
// outside ASCII and "<NULL>" for a null pointer.
std::string UserIdText(w::LPWSTR userId)
{
    if (userId == nullptr)
        return "<NULL>";
    std::string text;
    for (size_t i = 0; userId[i] != 0 && i < 64; ++i)
        text += userId[i] < 0x80 ? static_cast<char>(userId[i]) : '?';
    return text;
}

} // namespace

// Checks the arguments, then the new PIN against the card's limits, changes it, and finally
// authenticates with it. Each failed check throws, so the card is not opened for a malformed
// request.
void MinidriverContext::CardChangeAuthenticatorEx(w::DWORD flags, w::PIN_ID authenticatingPinId,
                                                  w::PBYTE authenticatingData, w::DWORD authenticatingLength,
                                                  w::PIN_ID targetPinId, w::PBYTE targetData, w::DWORD targetLength,
                                                  w::DWORD retryCount, w::PDWORD attemptsRemaining)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardChangeAuthenticatorEx", 4);
    QelLog::LogInfo() << "dwFlags=0x" << HexNumber(flags) << ", dwAuthenticatingPinId=" << authenticatingPinId
                      << ", dwTargetPinId=" << targetPinId << ", cRetryCount=" << retryCount
                      << ", pcAttemptsRemaining=0x" << HexNumber(reinterpret_cast<uintptr_t>(attemptsRemaining));
    // Exactly one of the two request bits must be set. Flags 3 are refused; flags 6 pass as a PIN
    // change, since other bits are masked out here.
    const w::DWORD request = flags & (kUnblock | kChangePin);
    if (request == 0 || request == (kUnblock | kChangePin))
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if ((flags & kUnblock) && authenticatingPinId == targetPinId)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if (!IsRoleSupported(authenticatingPinId) || !IsRoleSupported(targetPinId) || retryCount != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Stands after the general checks, so a malformed unblock request reports an invalid parameter
    // and only a well-formed one reports an unsupported feature.
    if ((flags & kChangePin) == 0)
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "Unblocking is not supported");
    if (authenticatingPinId != w::ROLE_USER || targetPinId != w::ROLE_USER)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Only ROLE_USER is supported for PIN changes");
    if (authenticatingData == nullptr || targetData == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Stays open to the end of the method, covering the card info, the change and the
    // authentication that follows.
    OpenScope scope = OpenCard(m_readerCardPair);
    Tarnel::Core::CardInfo* info = m_readerCardPair.GetCardInfo(false);
    if (info == nullptr)
        ThrowScardError(w::SCARD_E_UNEXPECTED, "GetCardInfo failed");
    // Only the new PIN's length is checked. With limits of 6 and 15, a new PIN of 4 bytes is
    // refused before the change is attempted.
    if (targetLength < info->minPinLength || targetLength > info->maxPinLength)
        ThrowMinidriverError(MinidriverException::CauseScard, static_cast<uint32_t>(w::SCARD_E_INVALID_PARAMETER),
                             "Pin length ", targetLength, "Not permitted", "");
    // Applies only if the card info has valid policies and entry 1 has flag 0x01 set. The current
    // PIN must meet the policy too, so one that does not is refused here and not passed to
    // ChangeAuthCode.
    if (info->pinPolicyValid && (info->pinPolicy[1].flags & 0x01) &&
        (!PinFulfillsPolicy(authenticatingData, authenticatingLength, info->pinPolicy[1]) ||
         !PinFulfillsPolicy(targetData, targetLength, info->pinPolicy[1])))
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER,
                        "Either authenticating or target PIN did not fulfill complexity policy");
    // Throws if the change fails, so the lines below run only once the card has accepted the new
    // PIN.
    RaiseCoreResult(m_readerCardPair.ChangeAuthCode(1, authenticatingData, authenticatingLength, targetData,
                                                    targetLength),
                    &m_readerCardPair, "Changing the PIN failed");
    // Must follow the successful change: stored earlier, a refused PIN would be remembered
    // although the card still expects the old one.
    FileSystem().AddPin(targetData, targetLength, w::ROLE_USER);
    // The only use of attemptsRemaining apart from the log, so a failure further up leaves the
    // caller's value untouched.
    AuthenticateRole(w::ROLE_USER, targetData, targetLength, attemptsRemaining);
    Tarnel::Core::CoreLogInfo(MinidriverLogTarget(), "MinidriverContext::CardChangeAuthenticatorEx() ended successfully");
}

// Ends in an exception on every path; the order of the checks decides which error the caller sees.
// The PIN buffers are unnamed because they are not read.
void MinidriverContext::CardChangeAuthenticator(w::LPWSTR userId, w::PBYTE, w::DWORD, w::PBYTE, w::DWORD,
                                                w::DWORD retryCount, w::DWORD flags, w::PDWORD attemptsRemaining)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardChangeAuthenticator", 4);
    QelLog::LogInfo() << "pwszUserId=" << UserIdText(userId) << ", cRetryCount=" << retryCount << ", dwFlags=0x"
                      << HexNumber(flags) << ", pcAttemptsRemaining=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(attemptsRemaining)) << ")";
    if (userId == nullptr || (!WideEquals(userId, u"user") && !WideEquals(userId, u"admin")))
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Tested before the exact comparison below, so flags 3 report an unsupported feature, not an
    // invalid parameter.
    if (flags & kChallengeResponse)
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
    if (flags != kPinPin || WideEquals(userId, u"admin"))
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Reached only by a well-formed request: "user" with flags equal to 2.
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

// Also throws on every path. The user id is only checked for null, not compared with known names.
void MinidriverContext::CardUnblockPin(w::LPWSTR userId, w::PBYTE authenticationData, w::DWORD, w::PBYTE, w::DWORD,
                                       w::DWORD retryCount, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardUnblockPin", 4);
    QelLog::LogInfo() << "pwszUserId=" << UserIdText(userId) << ", cRetryCount=" << retryCount << ", dwFlags=0x"
                      << HexNumber(flags);
    if (userId == nullptr || authenticationData == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    // Flags 0, 1 or 3 end here as unsupported, while flags 2 fall through to the invalid parameter
    // below.
    if ((flags & kChallengeResponse) || flags == 0)
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
    ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
}

} // namespace TarnelMinidriver
