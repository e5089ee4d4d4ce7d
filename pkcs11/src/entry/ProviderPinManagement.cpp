// PIN management: token initialisation, the user PIN set up or reset by
// the SO, PIN changes, and the PIN-pad pseudo login.
#include <cstring>

#include "common/CoreResult.h"
#include "core/CardInfo.h"
#include "core/ConfigCore.h"
#include "core/PinCache.h"
#include "entry/CardWork.h"
#include "entry/CoreResultMapping.h"
#include "entry/PinPadForLogin.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

constexpr CK_ULONG kMinPinLength = 4;
constexpr CK_ULONG kMaxPinLength = 12;
constexpr const char* kPinPadPlaceholder = "none";

bool PinLengthInRange(CK_ULONG length)
{
    return length >= kMinPinLength && length <= kMaxPinLength;
}

// The default user PIN: the code the card profiles give a freshly set up or
// reset user PIN.
const uint8_t* DefaultUserPin(uint32_t* length)
{
    const char* code = Core::GetConfigCore().GetTransportCode();
    *length = static_cast<uint32_t>(std::strlen(code));
    return reinterpret_cast<const uint8_t*>(code);
}

// Sets the user and eSign PINs of an initialised token back: the SO logs
// in, the user PIN is reset to (or set up with) the default, the eSign PIN
// is reset when it was set up.
CK_RV InitTokenPins(Core::ReaderCardPair& pair, const uint8_t* soPin, uint32_t soPinLength)
{
    CK_RV rv = MapCoreResult(pair, pair.Login(2, soPin, soPinLength, 0));
    if (rv != CKR_OK)
        return rv;
    const Core::CardInfo* info = pair.GetCardInfo(false);
    if (info == nullptr)
        return CKR_DEVICE_ERROR;
    const bool esignSetUp = info->authCodeInitialized[3] == 1;
    if (info->authCodeInitialized[1] == 1) {
        rv = MapCoreResult(pair, pair.ResetAuthCode(1, soPin, soPinLength, nullptr, 0));
    } else {
        uint32_t length = 0;
        const uint8_t* code = DefaultUserPin(&length);
        rv = MapCoreResult(pair, pair.InitAuthCode(1, code, length));
    }
    if (rv != CKR_OK || !esignSetUp)
        return rv;
    return MapCoreResult(pair, pair.ResetAuthCode(3, soPin, soPinLength, nullptr, 0));
}

} // namespace

LockedSessionAndGroup Pkcs11Provider::EnterPinCall(CK_SESSION_HANDLE hSession, bool argumentsBad,
                                                   CK_ULONG newPinLength, CK_RV& rv)
{
    rv = EntryChecks(argumentsBad);
    if (rv == CKR_OK && !PinLengthInRange(newPinLength))
        rv = CKR_PIN_LEN_RANGE;
    if (rv != CKR_OK)
        return LockedSessionAndGroup(nullptr, nullptr);
    return LockSessionAndGroup(hSession, true, rv);
}

CK_RV Pkcs11Provider::C_PINPadPseudoLogin(CK_SESSION_HANDLE hSession)
{
    static const char* const member = "C_PINPadPseudoLogin";
    LogPkcs11(3, "Pkcs11Provider::C_PINPadPseudoLogin(0x%X)", static_cast<unsigned>(hSession));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    const CK_STATE state = locked.State();
    if (state == CKS_RW_SO_FUNCTIONS)
        return Result(member, CKR_USER_ANOTHER_ALREADY_LOGGED_IN);
    if (state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS)
        return Result(member, CKR_USER_ALREADY_LOGGED_IN);
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(*locked.group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    locked.group->SetLoginState(SessionGroup::UserLoggedIn);
    pair->GetPinCache()->Write(reinterpret_cast<const uint8_t*>(kPinPadPlaceholder), std::strlen(kPinPadPlaceholder));
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel)
{
    static const char* const member = "C_InitToken";
    LogPkcs11(3, "Pkcs11Provider::C_InitToken(0x%X, %p, %d, %p)", static_cast<unsigned>(slotID),
              static_cast<void*>(pPin), static_cast<int>(ulPinLen), static_cast<void*>(pLabel));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (slotID == 0 || pPin == nullptr || ulPinLen == 0)
        return Result(member, CKR_ARGUMENTS_BAD);
    if (!PinLengthInRange(ulPinLen))
        return Result(member, CKR_PIN_LEN_RANGE);
    CK_RV rv = VerifyKnownCardPresent(slotID);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (sessions_.HasSessionsOnSlot(slotID))
        return Result(member, CKR_SESSION_EXISTS);
    EntryLock<Core::ReaderCardPair> pair(LockPairOfSlot(slotID));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    const Core::CardInfo* info = pair->GetCardInfo(false);
    if (info == nullptr)
        return Result(member, CKR_DEVICE_ERROR);
    const bool initialised = info->authCodeInitialized[2] == 1;
    const uint32_t pinLength = static_cast<uint32_t>(ulPinLen);
    OpenCardScope card(*pair);
    if (!card.IsOpen())
        return Result(member, CKR_FUNCTION_FAILED);
    PinPadForLogin noPinPad(*pair, false);
    if (!initialised) {
        const int32_t result = pair->InitAuthCode(2, pPin, pinLength);
        return Result(member, MapCoreResult(*pair, result));
    }
    rv = InitTokenPins(*pair, pPin, pinLength);
    if (rv != CKR_OK)
        return Result(member, rv);
    uint32_t defaultLength = 0;
    const uint8_t* defaultPin = DefaultUserPin(&defaultLength);
    if (pair->Login(1, defaultPin, defaultLength, 0) != Core::OK)
        return Result(member, CKR_FUNCTION_FAILED);
    const int32_t erased = pair->EraseCard(true);
    if (erased != Core::OK) {
        LogPkcs11(1, "Pkcs11Provider::C_InitToken():EraseCard(): chyba 0x%X", static_cast<unsigned>(erased));
        rv = CKR_FUNCTION_FAILED;
    } else {
        // A profile that cannot take a code out of use leaves it set up
        // with the default code set above.
        for (uint32_t code : {1u, 3u}) {
            const int32_t result = pair->DeactivateAuthCode(code);
            if (result == Core::ERR_NOT_SUPPORTED)
                LogPkcs11(2, "Pkcs11Provider::C_InitToken(): kod %u zustava aktivni s vychozi hodnotou", code);
            else if (result != Core::OK)
                rv = CKR_FUNCTION_FAILED;
        }
    }
    pair->Logout();
    // Objects, login state and cached PINs of the old contents are gone.
    pair->GetPinCache()->Clear();
    pair->InvalidateCardData();
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen)
{
    static const char* const member = "C_InitPIN";
    LogPkcs11(3, "Pkcs11Provider::C_InitPIN(0x%X, %p, %d)", static_cast<unsigned>(hSession), static_cast<void*>(pPin),
              static_cast<int>(ulPinLen));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked =
        EnterPinCall(hSession, hSession == 0 || pPin == nullptr || ulPinLen == 0, ulPinLen, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (locked.State() != CKS_RW_SO_FUNCTIONS)
        return Result(member, CKR_USER_NOT_LOGGED_IN);
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(*locked.group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    const Core::CardInfo* info = pair->GetCardInfo(true);
    OpenCardScope card(*pair);
    if (info == nullptr || !card.IsOpen())
        return Result(member, CKR_FUNCTION_FAILED);
    PinPadForLogin noPinPad(*pair, false);
    const uint32_t pinLength = static_cast<uint32_t>(ulPinLen);
    int32_t result = Core::OK;
    if (info->authCodeInitialized[1] == 1) {
        if (locked.group->SoPinLength() == 0) {
            LogPkcs11(1, "    chyba pri ziskavani PINu z cache: 0x%X", static_cast<unsigned>(CKR_FUNCTION_FAILED));
            return Result(member, CKR_FUNCTION_FAILED);
        }
        const uint32_t soLength = static_cast<uint32_t>(locked.group->SoPinLength());
        result = pair->Login(2, locked.group->SoPin(), soLength, 0);
        if (result != Core::OK) {
            LogPkcs11(1, "    chyba pri zalogovani z PIN cache: 0x%X", static_cast<unsigned>(result));
            return Result(member, CKR_FUNCTION_FAILED);
        }
        result = pair->ResetAuthCode(1, locked.group->SoPin(), soLength, pPin, pinLength);
        pair->Logout();
    } else {
        result = pair->InitAuthCode(1, pPin, pinLength);
    }
    rv = MapCoreResult(*pair, result);
    if (rv == CKR_OK)
        pair->GetPinCache()->Write(pPin, pinLength);
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen,
                               CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen)
{
    static const char* const member = "C_SetPIN";
    LogPkcs11(3, "Pkcs11Provider::C_SetPIN(0x%X, %p, %d, %p, %d)", static_cast<unsigned>(hSession),
              static_cast<void*>(pOldPin), static_cast<int>(ulOldLen), static_cast<void*>(pNewPin),
              static_cast<int>(ulNewLen));
    CK_RV rv = CKR_OK;
    const bool argumentsBad = hSession == 0 || pOldPin == nullptr || ulOldLen == 0 || pNewPin == nullptr ||
                              ulNewLen == 0 || ulOldLen > 0xFFFF;
    LockedSessionAndGroup locked = EnterPinCall(hSession, argumentsBad, ulNewLen, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    const CK_STATE state = locked.State();
    if (state == CKS_RO_PUBLIC_SESSION || state == CKS_RO_USER_FUNCTIONS)
        return Result(member, CKR_SESSION_READ_ONLY);
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(*locked.group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    OpenCardScope card(*pair);
    if (!card.IsOpen())
        return Result(member, CKR_FUNCTION_FAILED);
    PinPadForLogin noPinPad(*pair, false);
    const bool so = state == CKS_RW_SO_FUNCTIONS;
    const int32_t result = pair->ChangeAuthCode(so ? 2 : 1, pOldPin, static_cast<uint32_t>(ulOldLen), pNewPin,
                                                static_cast<uint32_t>(ulNewLen));
    rv = MapCoreResult(*pair, result, MapPinPolicy);
    if (rv == CKR_OK) {
        if (so) {
            locked.group->SetSoPin(pNewPin, static_cast<size_t>(ulNewLen));
        } else {
            pair->GetPinCache()->Write(pNewPin, static_cast<size_t>(ulNewLen));
        }
    }
    return Result(member, rv);
}

} // namespace Pkcs11
} // namespace Tarnel
