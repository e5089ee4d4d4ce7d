// The PIN entries of the card data table: authentication of the PIN roles
// with the caller's PIN data, the minidriver's PIN dialog or a session PIN,
// deauthentication, and the card logins of the other entries.
#include <chrono>
#include <cstring>

#include "ConfigMd.h"
#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "WideText.h"
#include "common/QelLog.h"
#include "core/CardInfo.h"
#include "core/CardRecord.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

// Checks a role's PIN and keeps the login state in authStates_, which the certificate and
// container methods later query through AuthenticatedRoles() and LoginCard(). CardAuthenticatePin
// maps a role name to a number and hands over to CardAuthenticateEx, which picks the PIN's source:
// the reader's PIN pad, the caller's data, a session PIN, or a remembered or typed PIN.
// AuthenticateRole then checks an ordinary PIN with the card held and fills in the remaining
// attempts on failure. The silent flag has to be recorded first, because later steps ask
// IsSilent() before they show a dialog.
constexpr w::DWORD kSilentContext = 0x40;
constexpr w::DWORD kGenerateSessionPin = 0x10000000;
constexpr w::DWORD kSessionPin = 0x20000000;

// Whether the card's PIN policy lets the user PIN expire and its validity
// period has passed since the last change.
bool PinHasExpired(const Tarnel::Core::CardInfo& info)
{
    // Without a valid policy, or with bit 0x02 clear, the PIN counts as not expired, whatever its
    // age.
    if (!info.pinPolicyValid || (info.pinPolicy[1].flags & 0x02) == 0)
        return false;
    int64_t changed = 0;
    try {
        // A change date that cannot be converted is treated as not expired, so an unreadable
        // timestamp does not lock the user out.
        changed = Tarnel::Core::CardTimestamp::ToTicks(info.lastPinChange);
    } catch (const std::exception&) {
        return false;
    }
    // Nanoseconds divided by 100 give 100 ns ticks. The subtraction below needs ToTicks to use the
    // same unit and epoch.
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() /
                        100;
    // The cast comes first so that the product is computed in 64 bits: 90 days give
    // 77,760,000,000,000 ticks, far beyond 32 bits.
    const int64_t period = static_cast<int64_t>(info.pinPolicy[1].validityDays) * 24 * 3600 * 10000000LL;
    return now - changed >= period;
}

} // namespace

// Roles 1 and 2 exist on every card type; role 3 needs type 3 or 4, and role 4 needs type 3.
// CardAuthenticateEx lets PIN IDs up to 7 through its range check, so 5 to 7 are turned away here,
// by way of AuthenticateRole. IsPinAcceptedForContainer applies the same table and has to change
// with it.
bool MinidriverContext::IsRoleSupported(uint32_t role) const
{
    const uint32_t cardType = m_readerCardPair.GetCardType();
    switch (role) {
    case 1:
    case 2:
        return true;
    case 3:
        return cardType == 3 || cardType == 4;
    case 4:
        return cardType == 3;
    default:
        return false;
    }
}

// The role name must be "user" or "admin". Flags are passed as 0, so the call counts as not silent
// and no session PIN is made, which is why the session PIN pointers may be null. The PIN pointer
// must be non-null even when the dialog ends up supplying the PIN.
void MinidriverContext::CardAuthenticatePin(w::LPWSTR userId, w::PBYTE pin, w::DWORD pinLength,
                                            w::PDWORD attemptsRemaining)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardAuthenticatePin", 4);
    if (userId == nullptr || pin == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    w::PIN_ID role = 0;
    if (WideEquals(userId, u"user"))
        role = w::ROLE_USER;
    else if (WideEquals(userId, u"admin"))
        role = w::ROLE_ADMIN;
    else
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    CardAuthenticateEx(role, 0, pin, pinLength, nullptr, nullptr, attemptsRemaining);
}

// Rejects bad flag combinations before any PIN is used, then authenticates by the source that fits
// the reader and configuration. A session PIN handed to the caller is taken back if a later step
// throws.
void MinidriverContext::CardAuthenticateEx(w::PIN_ID pinId, w::DWORD flags, w::PBYTE pinData, w::DWORD pinLength,
                                           w::PBYTE* sessionPin, w::PDWORD sessionPinLength,
                                           w::PDWORD attemptsRemaining)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardAuthenticateEx", 4);
    QelLog::LogInfo() << "(PinId=" << pinId << ", dwFlags=0x" << HexNumber(flags) << ", ppbSessionPin=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(sessionPin)) << ", pcbSessionPin=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(sessionPinLength)) << ", pcAttemptsRemaining=0x"
                      << HexNumber(reinterpret_cast<uintptr_t>(attemptsRemaining)) << ")";
    // Both members outlive the call, so this call's silence also governs dialogs that later
    // operations on the same context may show.
    silent_ = (flags & kSilentContext) != 0;
    silenceKnown_ = true;
    if (pinId < 1 || pinId > 7)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "invalid PinId");
    CheckPinPukInitialized();
    // The result is copied out of the block so that the card is released before the dialog waits
    // for the user.
    bool expired = false;
    {
        OpenScope scope = OpenCard(m_readerCardPair);
        Tarnel::Core::CardInfo* info = m_readerCardPair.GetCardInfo(false);
        if (info == nullptr)
            ThrowScardError(static_cast<int32_t>(m_readerCardPair.GetLastError()), "Failed to get CardInfo");
        expired = PinHasExpired(*info);
    }
    if (expired) {
        if (!IsSilent())
            ShowPinExpiredDialog();
        ThrowScardError(w::SCARD_W_CHV_BLOCKED, "PIN has expired");
    }
    const bool hasPinPad = m_readerCardPair.GetReader() != nullptr && m_readerCardPair.GetReader()->HasPinPad();
    // The minidriver asks for the PIN itself when the reader has no PIN pad, the system dialog is
    // not configured and the call is not silent.
    const bool ownDialog = !hasPinPad && !GetConfigMd().useSystemPinDialog && !IsSilent();
    const bool generate = (flags & kGenerateSessionPin) != 0;
    const bool session = (flags & kSessionPin) != 0;
    if (!generate && !session) {
        // With neither a PIN pad nor an own dialog, the caller's data are the one remaining
        // source, so they must not be empty.
        if (!hasPinPad && !ownDialog && (pinData == nullptr || pinLength == 0))
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "No PIN data even though this is neither PINPad nor own dlg");
    } else if (generate && session) {
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Cannot generate and authenticate a session PIN at the same time");
    } else {
        if (flags & kSilentContext)
            ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Session PINs are not supported in a silent context");
        if (!hasPinPad && !ownDialog)
            ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE,
                            "Session PINs are not supported without PinPad reader and with system PIN dlg");
        // Here pinData holds a session PIN, not the card PIN. It is checked with the last argument
        // true, while AuthenticateRole passes false for an ordinary PIN.
        if (session) {
            authStates_.CheckSessionPin(pinId, pinData, pinLength, true);
            return;
        }
    }
    // Remembers the buffer given to the caller, so that the outer handler can tell whether there
    // is something to free.
    w::PBYTE handedOut = nullptr;
    try {
        if (generate) {
            if (sessionPin == nullptr || sessionPinLength == nullptr)
                ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
            const std::vector<uint8_t> generated = authStates_.GenerateSessionPin(pinId);
            handedOut = CopyToCspBuffer(generated);
            *sessionPin = handedOut;
            *sessionPinLength = static_cast<w::DWORD>(generated.size());
            if (hasPinPad)
                return;
        }
        // The retry question below dereferences attemptsRemaining, so a caller who passed null
        // gets a local counter instead.
        w::DWORD ownAttempts = 0;
        if (attemptsRemaining == nullptr)
            attemptsRemaining = &ownAttempts;
        if (m_readerCardPair.IsOperatorReader()) {
            const uint8_t zeros[4] = {};
            WritePinToCache(pinId, zeros, sizeof(zeros));
            return;
        }
        // A request to generate a session PIN does not reach this branch: with a PIN pad it has
        // already returned, and without one it required the own dialog.
        if (!ownDialog) {
            AuthenticateRole(pinId, pinData, pinLength, attemptsRemaining);
            return;
        }
        // The caller's PIN data are not used: the remembered PIN or the
        // dialog gives the PIN, again after a wrong one while the user wants.
        for (;;) {
            // Declared inside the loop so that a retry starts with a fresh entry. The pointer
            // below refers to its storage and is valid for this pass only.
            EnteredPin entered;
            GetCachedPinWithConsent(pinId, entered);
            const auto* pin = reinterpret_cast<const uint8_t*>(entered.pin.data());
            const auto length = static_cast<uint32_t>(entered.pin.size());
            try {
                // A remembered PIN goes to WritePinToCache and skips AuthenticateRole.
                if (entered.fromCache) {
                    WritePinToCache(pinId, pin, length);
                    return;
                }
                AuthenticateRole(pinId, pin, length, attemptsRemaining);
                // The PIN is remembered after AuthenticateRole has returned, so a PIN that was
                // refused is not stored.
                if (entered.remember)
                    FileSystem().AddPin(pin, length, pinId);
                return;
            } catch (const MinidriverException& error) {
                // Only a wrong or blocked PIN leads to the retry question. After a wrong PIN with
                // two tries left, AuthenticateRole has set the counter to 2 and the question is
                // asked with that number.
                if (error.GetResult() != static_cast<uint32_t>(w::SCARD_W_WRONG_CHV) &&
                    error.GetResult() != static_cast<uint32_t>(w::SCARD_W_CHV_BLOCKED))
                    throw;
                if (!AskRetryAfterWrongPin(pinId, *attemptsRemaining))
                    throw;
            }
        }
    } catch (...) {
        // The pointer is cleared after the buffer is freed, so the caller is not left with a
        // dangling session PIN.
        if (handedOut != nullptr) {
            cspFree_(handedOut);
            *sessionPin = nullptr;
            *sessionPinLength = 0;
        }
        throw;
    }
}

void MinidriverContext::AuthenticateRole(uint32_t role, const uint8_t* pin, uint32_t length,
                                         w::PDWORD attemptsRemaining)
{
    if (role < 1 || role > 4 || !IsRoleSupported(role))
        ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE, "this PIN ID is not supported for this card");
    // The PIN may come from a dialog that another context of the card
    // outlasted, changing the card meanwhile: with the card held, this
    // context takes those changes before it gives its own card data back to
    // the file system, which would otherwise lose them.
    OpenScope scope = OpenCard(m_readerCardPair);
    CatchUpWithFileSystem();
    try {
        authStates_.CheckSessionPin(role, pin, length, false);
    } catch (const MinidriverException& error) {
        // An expired PIN gets its own dialog and leaves the attempt counter alone, since no wrong
        // try has to be reported.
        if (error.GetErrorNumber() == MinidriverException::CausePinExpired && !IsSilent())
            ShowPinExpiredDialog();
        if (error.GetErrorNumber() != MinidriverException::CausePinExpired && attemptsRemaining != nullptr) {
            // A blocked PIN reports 0 without asking the card. For a wrong PIN the count is read
            // from the card info; if that cannot be had, the counter stays as it was and the
            // original error still goes out.
            if (error.GetResult() == static_cast<uint32_t>(w::SCARD_W_CHV_BLOCKED)) {
                *attemptsRemaining = 0;
            } else if (error.GetResult() == static_cast<uint32_t>(w::SCARD_W_WRONG_CHV)) {
                OpenScope scope = OpenCard(m_readerCardPair);
                Tarnel::Core::CardInfo* info = m_readerCardPair.GetCardInfo(true);
                if (info != nullptr)
                    *attemptsRemaining = CardPinFromMinidriverPinId(role) == 2 ? info->authCodeTriesLeft[2]
                                                                                : info->authCodeTriesLeft[1];
            }
        }
        throw;
    }
    // Reached on success only, because the handler above rethrows.
    UpdateCachedData();
}

void MinidriverContext::WritePinToCache(uint32_t role, const uint8_t* pin, uint32_t length)
{
    authStates_.WritePin(role, pin, length);
}

// Callers keep the returned scope in a local variable while they change the card, so its lifetime
// sets how long the login is held.
LoginScope MinidriverContext::LoginCard(uint32_t role)
{
    return authStates_.LoginCard(role);
}

// Bit n of the set stands for role n: 0x06 deauthenticates roles 1 and 2. Bits from kRoleCount
// upwards are ignored, and the flags are merely logged.
void MinidriverContext::CardDeauthenticateEx(w::PIN_SET roles, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardDeauthenticateEx", 4);
    QelLog::LogInfo() << "(PinId=0x" << HexNumber(roles) << ", dwFlags=0x" << HexNumber(flags) << ")";
    for (uint32_t role = 0; role < AuthStates::kRoleCount; ++role)
        if (roles & (1u << role))
            authStates_.Deauthenticate(role);
}

// Shared ending of entries that are not supported: it logs and then throws. The entry name must
// contain a colon, since the text after the last one is logged: "A::B" gives "B".
void MinidriverContext::CardUnsupportedChallenge(const char* entry)
{
    MD_FUNC_SCOPE(entry, 4);
    Tarnel::Core::CoreLogAtLevel(MinidriverLogTarget(), 3, "MinidriverContext::%s() => SCARD_E_UNSUPPORTED_FEATURE",
                                 std::strrchr(entry, ':') + 1);
    ThrowScardError(w::SCARD_E_UNSUPPORTED_FEATURE);
}

} // namespace TarnelMinidriver
