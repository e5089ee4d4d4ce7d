// The starts the members share: the module initialised, the arguments
// there, then the session and its group locked (with the token checked) or
// the slot's token checked or its pair locked; some log their entry line
// too.
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

// Works in two steps: the slot is read under the session's lock, then the card is checked with
// that lock released. Callers must go by rv and not by the returned slot, which is 0 on failure.
CK_SLOT_ID Pkcs11Provider::CheckedSlotOfSession(CK_SESSION_HANDLE hSession, CK_RV& rv)
{
    CK_SLOT_ID slot = 0;
    {
        // The inner block ends the session's lock before the card is asked, so other threads need
        // not wait for the session meanwhile.
        EntryLock<Session> session(sessions_.Get(hSession, true));
        if (!session) {
            rv = CKR_SESSION_HANDLE_INVALID;
            return 0;
        }
        slot = session->GetSlotId();
    }
    rv = VerifyKnownCardPresent(slot);
    return rv == CKR_OK ? slot : 0;
}

// Gives back either both locks or neither, with rv saying which. The order is session first, then
// group; code that took them the other way round could deadlock with this.
LockedSessionAndGroup Pkcs11Provider::LockSessionAndGroup(CK_SESSION_HANDLE hSession, bool verifyToken, CK_RV& rv)
{
    rv = CKR_OK;
    if (verifyToken) {
        // Only rv matters here; the slot is not needed.
        CheckedSlotOfSession(hSession, rv);
        if (rv != CKR_OK)
            return LockedSessionAndGroup(nullptr, nullptr);
    }
    // Looked up anew, since the check above has let go of the session and another thread may have
    // closed it in between.
    Session* session = sessions_.Get(hSession, true);
    if (session == nullptr) {
        rv = CKR_SESSION_HANDLE_INVALID;
        return LockedSessionAndGroup(nullptr, nullptr);
    }
    SessionGroup* group = groups_.Get(groups_.FindHandle(session->GetGroup()), true);
    if (group == nullptr) {
        // No LockedSessionAndGroup owns the session yet, so its lock has to be released by hand on
        // this path.
        session->Unlock();
        rv = CKR_FUNCTION_FAILED;
        return LockedSessionAndGroup(nullptr, nullptr);
    }
    return LockedSessionAndGroup(session, group);
}

// The caller works out argumentsBad beforehand, so nothing is locked and no card is asked for a
// call that fails the entry checks. C_Logout passes false for verifyToken, which skips the card
// check.
LockedSessionAndGroup Pkcs11Provider::EnterSessionCall(CK_SESSION_HANDLE hSession, bool argumentsBad, CK_RV& rv,
                                                       bool verifyToken)
{
    rv = EntryChecks(argumentsBad);
    if (rv != CKR_OK)
        return LockedSessionAndGroup(nullptr, nullptr);
    return LockSessionAndGroup(hSession, verifyToken, rv);
}

// When the user is not logged in, the result still holds both locks although rv is an error.
// Callers must test rv, not the group pointer; the locks go with the returned object.
LockedSessionAndGroup Pkcs11Provider::EnterKeyOperationInit(const char* member, CK_SESSION_HANDLE hSession,
                                                            CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey,
                                                            CK_RV& rv)
{
    LogPkcs11(3, "Pkcs11Provider::%s(0x%X, %p, 0x%X)", member, static_cast<unsigned>(hSession),
              static_cast<void*>(pMechanism), static_cast<unsigned>(hKey));
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0 || pMechanism == nullptr || hKey == 0, rv);
    // rv comes first in the test because the group is null after a failed entry.
    if (rv == CKR_OK && !locked.group->IsUserLoggedIn())
        rv = CKR_USER_NOT_LOGGED_IN;
    return locked;
}

// pOut is left unchecked, as a caller may be asking only for the length; C_Digest hands it on to
// FinishDigest for that.
LockedSessionAndGroup Pkcs11Provider::EnterDataCall(const char* member, CK_SESSION_HANDLE hSession, CK_BYTE_PTR pIn,
                                                    CK_ULONG ulInLen, CK_BYTE_PTR pOut, CK_ULONG_PTR pulOutLen,
                                                    CK_RV& rv)
{
    // Logged ahead of the checks, so refused calls appear in the log too.
    LogPkcs11(3, "Pkcs11Provider::%s(0x%X, %p, %d, %p, %p)", member, static_cast<unsigned>(hSession),
              static_cast<void*>(pIn), static_cast<int>(ulInLen), static_cast<void*>(pOut),
              static_cast<void*>(pulOutLen));
    return EnterSessionCall(hSession, hSession == 0 || pIn == nullptr || pulOutLen == nullptr, rv);
}

// ulCount is not judged here, so an empty template with a valid pointer passes.
LockedSessionAndGroup Pkcs11Provider::EnterTemplateCall(const char* member, CK_SESSION_HANDLE hSession,
                                                        CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                                                        CK_ULONG ulCount, CK_RV& rv)
{
    LogPkcs11(3, "Pkcs11Provider::%s(0x%X, 0x%X, %p, %d)", member, static_cast<unsigned>(hSession),
              static_cast<unsigned>(hObject), static_cast<void*>(pTemplate), static_cast<int>(ulCount));
    return EnterSessionCall(hSession, hSession == 0 || hObject == 0 || pTemplate == nullptr, rv);
}

// Nothing stays locked after this, so the card can be gone again by the time the caller uses the
// slot.
CK_RV Pkcs11Provider::EnterSlotCall(CK_SLOT_ID slotID, bool argumentsBad)
{
    const CK_RV rv = EntryChecks(argumentsBad);
    return rv != CKR_OK ? rv : VerifyKnownCardPresent(slotID);
}

// On success the pair comes back locked, and the caller has to see to its release. The caller also
// picks the answer for a slot without a pair; the session list plays no part.
Core::ReaderCardPair* Pkcs11Provider::EnterPairCall(CK_SLOT_ID slotID, bool argumentsBad, CK_RV missingPair, CK_RV& rv)
{
    rv = EntryChecks(argumentsBad);
    if (rv != CKR_OK)
        return nullptr;
    Core::ReaderCardPair* pair = LockPairOfSlot(slotID);
    if (pair == nullptr)
        rv = missingPair;
    return pair;
}

} // namespace Pkcs11
} // namespace Tarnel
