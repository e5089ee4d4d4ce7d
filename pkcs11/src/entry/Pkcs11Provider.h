// The module's single engine: every exported C_ function forwards to the
// member of the same name. Each member logs its call and result on the
// "Pkcs11" channel, checks that the module is initialised and its
// arguments, takes session, group and pair locks in that order and
// releases them on every path; no exception leaves a member.
#pragma once

#include <p11-kit/pkcs11.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Hash.h"
#include "lists/LockableEntry.h"

#include "sessions/SessionGroupList.h"
#include "sessions/SessionList.h"
#include "slots/ReaderCardPairList.h"
#include "slots/ReaderCardPairMon.h"

namespace Tarnel {
namespace Pkcs11 {

// A session and its group, each locked once, released in reverse order.
struct LockedSessionAndGroup {
    LockedSessionAndGroup(Session* lockedSession, SessionGroup* lockedGroup)
        : session(lockedSession), group(lockedGroup)
    {
    }
    // The session's state under its group's login.
    CK_STATE State() const { return Session::StateOf(group->GetLoginState(), session->IsReadWrite()); }

    EntryLock<Session> session;
    EntryLock<SessionGroup> group;
};

class Pkcs11Provider {
public:
    Pkcs11Provider();
    ~Pkcs11Provider();
    Pkcs11Provider(const Pkcs11Provider&) = delete;
    Pkcs11Provider& operator=(const Pkcs11Provider&) = delete;

    bool IsInitialized() const { return initialized_.load(); }
    Core::ReaderCardPairList& Slots() { return slots_; }
    SessionList& Sessions() { return sessions_; }
    SessionGroupList& Groups() { return groups_; }
    // The reader-card pair of the group's slot, locked for the caller; null
    // when the slot has gone.
    Core::ReaderCardPair* LockPairOf(const SessionGroup& group)
    {
        return slots_.GetReaderCardPair(static_cast<uint32_t>(group.GetSlotId()), true);
    }

    CK_RV C_Initialize(CK_VOID_PTR pInitArgs);
    CK_RV C_Finalize(CK_VOID_PTR pReserved);
    CK_RV C_GetInfo(CK_INFO_PTR pInfo);
    CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE hSession);
    CK_RV C_CancelFunction(CK_SESSION_HANDLE hSession);

    CK_RV C_GetSlotListEx(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount, bool refresh);
    CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo);
    CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo);
    CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved);
    CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount);
    CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo);

    CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,
                        CK_SESSION_HANDLE_PTR phSession);
    CK_RV C_CloseSession(CK_SESSION_HANDLE hSession);
    CK_RV C_CloseAllSessions(CK_SLOT_ID slotID);
    CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo);
    CK_RV C_GetReaderCardPair(CK_SLOT_ID slotID, Core::ReaderCardPair** ppPair);

    CK_RV C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen);
    CK_RV C_Logout(CK_SESSION_HANDLE hSession);
    CK_RV C_PINPadPseudoLogin(CK_SESSION_HANDLE hSession);
    CK_RV C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel);
    CK_RV C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen);
    CK_RV C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen, CK_UTF8CHAR_PTR pNewPin,
                   CK_ULONG ulNewLen);

    CK_RV C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism);
    CK_RV C_Digest(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,
                   CK_ULONG_PTR pulDigestLen);
    CK_RV C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen);
    CK_RV C_DigestKey(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey);
    CK_RV C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen);

    CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount);
    CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount,
                        CK_ULONG_PTR pulObjectCount);
    CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession);
    CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                              CK_ULONG ulCount);
    CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize);
    CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                              CK_ULONG ulCount);
    CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,
                         CK_OBJECT_HANDLE_PTR phObject);
    CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject);
    CK_RV C_DeleteContainer(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject);
    CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                            CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount,
                            CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,
                            CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey);
    CK_RV C_GetFreeEsignSlotInfo(CK_SESSION_HANDLE hSession, CK_ULONG kind, CK_ULONG_PTR pInfo);

    CK_RV C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey);
    CK_RV C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                 CK_ULONG_PTR pulSignatureLen);
    CK_RV C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey);
    CK_RV C_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                   CK_ULONG ulSignatureLen);
    CK_RV C_EncryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey);
    CK_RV C_Encrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pEncryptedData,
                    CK_ULONG_PTR pulEncryptedDataLen);
    CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey);
    CK_RV C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen,
                    CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen);

    // The members that this build does not provide: entry line with the
    // call's arguments and result line, CKR_FUNCTION_NOT_SUPPORTED (or the
    // given answer), whatever the module's state.
    CK_RV NotSupported(const char* member, const std::string& arguments,
                       CK_RV answer = CKR_FUNCTION_NOT_SUPPORTED);

    // The slot holds a recognised, unchanged card; otherwise the slot's
    // sessions are closed and the reason returned.
    CK_RV VerifyKnownCardPresent(CK_SLOT_ID slotID);

    // A new hash object of a core hash kind (0 MD4 ... 6 SHA-512, 7 the
    // SSL3 mark of unhashed data); null for other kinds or when the
    // algorithm cannot be had.
    static std::unique_ptr<Core::Hash> CreateHash(uint32_t kind);
    // The parameters of a PSS signature or verification: the hash and its
    // MGF1 of one algorithm with a salt as long as its digest. CKR_OK with
    // the core hash kind, else CKR_MECHANISM_PARAM_INVALID and kind 8.
    static CK_RV CheckPssParams(const CK_MECHANISM& mechanism, uint32_t& hashKind);
    static constexpr uint32_t kNoHash = 8;

    // At unload: the slots go (a pending slot-event wait first).
    void Unload();

private:
    CK_RV Result(const char* member, CK_RV rv);
    // The first checks of every member: CKR_CRYPTOKI_NOT_INITIALIZED before
    // C_Initialize, then CKR_ARGUMENTS_BAD when an argument is missing.
    CK_RV EntryChecks(bool argumentsBad) const
    {
        return !initialized_.load() ? CKR_CRYPTOKI_NOT_INITIALIZED : argumentsBad ? CKR_ARGUMENTS_BAD : CKR_OK;
    }
    // The pair of a slot id in range, locked; null for any other id.
    Core::ReaderCardPair* LockPairOfSlot(CK_SLOT_ID slotID)
    {
        return slotID != 0 && slotID <= 0xFFFF ? slots_.GetReaderCardPair(static_cast<uint32_t>(slotID), true)
                                               : nullptr;
    }
    void DestroyAllSlots();
    // The slot of a session, checked with VerifyKnownCardPresent before the
    // caller locks the session (the check may close it); 0 and the reason
    // in `rv` when the session is unknown or the token not usable.
    CK_SLOT_ID CheckedSlotOfSession(CK_SESSION_HANDLE hSession, CK_RV& rv);
    // The session and its group, both locked (in that order) for the
    // holder's scope, after the token check of the session's slot when
    // `verifyToken` is set; on an error (in `rv`) it holds nothing.
    LockedSessionAndGroup LockSessionAndGroup(CK_SESSION_HANDLE hSession, bool verifyToken, CK_RV& rv);
    // The start the session members share: the module initialised
    // (CKR_CRYPTOKI_NOT_INITIALIZED), no argument missing (CKR_ARGUMENTS_BAD),
    // then the session and its group locked, with the token checked unless
    // `verifyToken` is cleared.
    LockedSessionAndGroup EnterSessionCall(CK_SESSION_HANDLE hSession, bool argumentsBad, CK_RV& rv,
                                           bool verifyToken = true);
    // The start of C_SignInit, C_DecryptInit, C_VerifyInit and
    // C_EncryptInit: the entry line, EnterSessionCall with the mechanism and
    // the key required, then the user logged in (CKR_USER_NOT_LOGGED_IN, the
    // locks still held).
    LockedSessionAndGroup EnterKeyOperationInit(const char* member, CK_SESSION_HANDLE hSession,
                                                CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey, CK_RV& rv);
    // The start of C_Sign, C_Decrypt, C_Encrypt and C_Digest, which turn
    // input into output of the size protocol: the entry line, then
    // EnterSessionCall with the input and the output length required.
    LockedSessionAndGroup EnterDataCall(const char* member, CK_SESSION_HANDLE hSession, CK_BYTE_PTR pIn,
                                        CK_ULONG ulInLen, CK_BYTE_PTR pOut, CK_ULONG_PTR pulOutLen, CK_RV& rv);
    // The start of C_GetAttributeValue and C_SetAttributeValue: the entry
    // line, then EnterSessionCall with the object and the template required.
    LockedSessionAndGroup EnterTemplateCall(const char* member, CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,
                                            CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount, CK_RV& rv);
    // The start of C_InitPIN and C_SetPIN: EnterSessionCall with the new
    // PIN's length checked (CKR_PIN_LEN_RANGE) before the session is locked.
    LockedSessionAndGroup EnterPinCall(CK_SESSION_HANDLE hSession, bool argumentsBad, CK_ULONG newPinLength,
                                       CK_RV& rv);
    // The start of the slot members that need a usable token: the module
    // initialised, no argument missing, then VerifyKnownCardPresent.
    CK_RV EnterSlotCall(CK_SLOT_ID slotID, bool argumentsBad);
    // The start of the slot members that read the slot's pair: the module
    // initialised, no argument missing, then the pair locked for the caller
    // (`missingPair` in `rv` when the slot has none).
    Core::ReaderCardPair* EnterPairCall(CK_SLOT_ID slotID, bool argumentsBad, CK_RV missingPair, CK_RV& rv);
    // Closes the slot's sessions when its card object was replaced or
    // dropped since they were last closed.
    void CloseSessionsOfChangedCard(CK_SLOT_ID slotID);
    // The RSA private key of a signing or decryption: known, of its kind
    // and use, of an allowed size.
    CK_RV CheckCardKey(SessionGroup& group, CK_OBJECT_HANDLE hKey, bool forSigning);
    // C_DestroyObject (one object) and C_DeleteContainer (its container).
    CK_RV DeleteTokenObject(const char* member, CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,
                            bool wholeContainer);
    // The end of C_Digest and C_DigestFinal: the size protocol, the value.
    CK_RV FinishDigest(const char* member, SessionGroup& group, const CK_BYTE* pData, CK_ULONG ulDataLen,
                       CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen);

    std::atomic<bool> initialized_{false};
    Core::ReaderCardPairList slots_;
    SessionList sessions_;
    SessionGroupList groups_;
    Core::ReaderCardPairMon monitor_;
};

// The process-wide provider.
Pkcs11Provider& GetProvider();

} // namespace Pkcs11
} // namespace Tarnel
