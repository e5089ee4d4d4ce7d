// Logins: the card verifies the PIN, the session group records the login,
// the pair's PIN cache keeps the user's PIN, and the card is logged out
// again at once.
#include <cstring>

#include "common/CoreResult.h"
#include "core/CardRecords.h"
#include "core/PinCache.h"
#include "entry/CoreResultMapping.h"
#include "entry/Pkcs11Provider.h"
#include "entry/PinPadForLogin.h"
#include "lists/LockableEntry.h"
#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"
#include "objects/AsymPrivateKey.h"
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

constexpr const char* kPinPadPlaceholder = "none";

const char* UserTypeName(CK_USER_TYPE userType)
{
    switch (userType) {
    case CKU_USER:
        return "user";
    case CKU_SO:
        return "SO";
    default:
        return "context specific";
    }
}

} // namespace

CK_RV Pkcs11Provider::C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin,
                              CK_ULONG ulPinLen)
{
    static const char* const member = "C_Login";
    LogPkcs11(3, "Pkcs11Provider::C_Login(0x%X, %s, %p, %d)", static_cast<unsigned>(hSession),
              UserTypeName(userType), static_cast<void*>(pPin), static_cast<int>(ulPinLen));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0)
        return Result(member, CKR_ARGUMENTS_BAD);
    if (userType > CKU_CONTEXT_SPECIFIC)
        return Result(member, CKR_USER_TYPE_INVALID);
    CK_RV rv = CKR_OK;
    const CK_SLOT_ID slot = CheckedSlotOfSession(hSession, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    // The session list is consulted before the session and its group are
    // locked: its lock comes before theirs, and a thread that holds the
    // list waits for this session's lock.
    const bool so = userType == CKU_SO;
    const bool readOnlyPublicExists = so && sessions_.HasSessionInState(slot, CKS_RO_PUBLIC_SESSION);
    LockedSessionAndGroup locked = LockSessionAndGroup(hSession, false, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    const CK_STATE state = locked.State();
    SessionGroup::CardOperation& signing = locked.group->Signing();
    const bool contextSpecific = userType == CKU_CONTEXT_SPECIFIC;
    if (contextSpecific) {
        // Only a signing whose key asks for its PIN before each use takes it.
        if (state == CKS_RW_SO_FUNCTIONS)
            rv = CKR_USER_ANOTHER_ALREADY_LOGGED_IN;
        else if (!signing.active || !signing.alwaysAuthenticate)
            rv = CKR_OPERATION_NOT_INITIALIZED;
    } else if (state == CKS_RW_SO_FUNCTIONS) {
        rv = so ? CKR_USER_ALREADY_LOGGED_IN : CKR_USER_ANOTHER_ALREADY_LOGGED_IN;
    } else if (state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS) {
        rv = so ? CKR_USER_ANOTHER_ALREADY_LOGGED_IN : CKR_USER_ALREADY_LOGGED_IN;
    }
    if (readOnlyPublicExists)
        rv = CKR_SESSION_READ_ONLY_EXISTS;
    if (rv != CKR_OK)
        return Result(member, rv);

    EntryLock<Core::ReaderCardPair> pair(LockPairOf(*locked.group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    const bool pinPad = !so && GetConfigPkcs11().GetProtectAuthPath() && pair->GetReader() != nullptr &&
                        pair->GetReader()->HasPinPad();
    const uint8_t* pin = pPin;
    uint32_t pinLength = static_cast<uint32_t>(ulPinLen);
    if (pinPad) {
        LogPkcs11(3, "    Apply flag CKF_PROTECTED_AUTHENTICATION_PATH");
        pin = reinterpret_cast<const uint8_t*>(kPinPadPlaceholder);
        pinLength = static_cast<uint32_t>(std::strlen(kPinPadPlaceholder));
    } else if (pPin == nullptr || ulPinLen == 0 || ulPinLen > 0xFFFF) {
        return Result(member, CKR_ARGUMENTS_BAD);
    }
    if (pair->OpenCard() != Core::OK)
        return Result(member, CKR_FUNCTION_FAILED);
    {
        PinPadForLogin pinPadFlags(*pair, pinPad);
        // A context-specific login presents the PIN that the key's record
        // names (an eSign key's own PIN).
        uint32_t authCode = so ? 2 : 1;
        if (contextSpecific) {
            const auto* key =
                dynamic_cast<const Core::AsymPrivateKey*>(locked.group->Objects().FindObject(signing.key));
            const Core::CardPrivateKeyRecord* record = key == nullptr ? nullptr : key->FindCardRecord(pair.get());
            if (record != nullptr)
                authCode = Core::AsymPrivateKey::AuthCodeOf(*record);
        }
        rv = MapCoreResult(*pair, pair->Login(authCode, pin, pinLength, 1), MapPinPolicy | MapPinExpired | UnmappedAsWsc);
    }
    if (rv == CKR_OK && contextSpecific) {
        // The PIN serves this one signature; the cache keeps the user's.
        signing.contextLoginDone = true;
        signing.contextPin.assign(pin, pin + pinLength);
        pair->Logout();
    } else if (rv == CKR_OK) {
        locked.group->SetLoginState(so ? SessionGroup::SoLoggedIn : SessionGroup::UserLoggedIn);
        // Only the user's PIN serves later card operations from the PIN
        // cache; the SO PIN stays with the SO's login in the group alone.
        if (so) {
            pair->GetPinCache()->Clear();
            locked.group->SetSoPin(pin, pinLength);
        } else {
            pair->GetPinCache()->Write(pin, pinLength);
        }
        pair->Logout();
    }
    pair->CloseCard();
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_Logout(CK_SESSION_HANDLE hSession)
{
    static const char* const member = "C_Logout";
    LogPkcs11(3, "Pkcs11Provider::C_Logout(0x%X)", static_cast<unsigned>(hSession));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0, rv, false);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (locked.group->GetLoginState() == SessionGroup::LoggedOut)
        LogPkcs11(2, "Pkcs11Provider::C_Logout(): uzivatel neni zalogovan (CKR_USER_NOT_LOGGED_IN); tuto chybu "
                     "ignoruji");
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(*locked.group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    locked.group->SetLoginState(SessionGroup::LoggedOut);
    locked.group->ClearSoPin();
    // A signing under way may hold the PIN of a context-specific login.
    SessionGroup::End(locked.group->Signing());
    pair->GetPinCache()->Clear();
    return Result(member, CKR_OK);
}

} // namespace Pkcs11
} // namespace Tarnel
