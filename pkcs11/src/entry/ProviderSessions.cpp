// Sessions, the slot-event wait and the in-process access to a slot's pair.
#include "core/ConfigGlobal.h"
#include "entry/BuildInfo.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

// Waits on monitor_ for a change among slots_ and translates the monitor's outcome into a return
// code. The argument checks come before the initialization check, so a bad argument is reported as
// such even while the module is not initialized. *pSlot is written only when an event arrived.
CK_RV Pkcs11Provider::C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved)
{
    static const char* const member = "C_WaitForSlotEvent";
    LogPkcs11(3, "Pkcs11Provider::C_WaitForSlotEvent(0x%X, %p, %p)", static_cast<unsigned>(flags),
              static_cast<void*>(pSlot), pReserved);
    if (flags & CKF_DONT_BLOCK) {
        LogPkcs11(1, "Flag CKF_DONT_BLOCK not supported.");
        return Result(member, CKR_ARGUMENTS_BAD);
    }
    // Once CKF_DONT_BLOCK is ruled out above, any other flag bit is refused too, so the wait below
    // runs with flags equal to 0.
    if (flags != 0 || pSlot == nullptr || pReserved != nullptr)
        return Result(member, CKR_ARGUMENTS_BAD);
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    uint32_t slotId = 0;
    const int result = monitor_.Run_Std(&slots_, &slotId, 1);
    // Outcomes not matched below keep this code, among them a cancelled wait while the module is
    // still initialized.
    CK_RV rv = CKR_GENERAL_ERROR;
    if (result == Core::ReaderCardPairMon::Event) {
        *pSlot = slotId;
        // Sessions opened on the previous card must not outlive it, so they are dealt with before
        // the caller hears of the event. C_GetSlotListEx makes the same call for each slot it
        // walks.
        CloseSessionsOfChangedCard(slotId);
        rv = CKR_OK;
    } else if (result == Core::ReaderCardPairMon::NoEvent) {
        rv = CKR_NO_EVENT;
    } else if (result == Core::ReaderCardPairMon::Cancelled && !initialized_.load()) {
        // initialized_ is read a second time because it can change during the wait. A wait
        // cancelled with the flag cleared reports the shutdown instead of a general error.
        rv = CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    return Result(member, rv);
}

// Checks run from cheap to costly: module state, arguments, flags, the card, then the slot's
// existing sessions. *phSession is written only on success, so a failed call leaves the caller's
// handle as it was.
CK_RV Pkcs11Provider::C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,
                                    CK_SESSION_HANDLE_PTR phSession)
{
    static const char* const member = "C_OpenSession";
    LogPkcs11(3, "--------------------------------------------------");
    LogPkcs11(3, "Pkcs11Provider::C_OpenSession(0x%X, %s, %p, %p, %p)", static_cast<unsigned>(slotID),
              (flags & CKF_RW_SESSION) ? "RW" : "RO", pApplication, reinterpret_cast<void*>(Notify),
              static_cast<void*>(phSession));
    LogPkcs11(3, "Process: %s", ProcessPath());
    LogPkcs11(3, "Version: %li.%li (%s %s, %s)", static_cast<long>(kVersionMajor), static_cast<long>(kVersionMinor),
              BuildDate(), BuildTime(), kArchitecture);
    const Core::ConfigGlobal& global = Core::GetConfigGlobal();
    LogPkcs11(3, "Tarnel: %s (%li)", global.GetVersion(), static_cast<long>(global.GetCustomerCode()));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    // Slot 0 is no slot: the walk in C_GetSlotListEx uses 0 as its end mark.
    if (slotID == 0 || phSession == nullptr)
        return Result(member, CKR_ARGUMENTS_BAD);
    // PKCS #11 keeps CKF_SERIAL_SESSION for old callers and requires it to be set on every open.
    if (!(flags & CKF_SERIAL_SESSION))
        return Result(member, CKR_SESSION_PARALLEL_NOT_SUPPORTED);
    const CK_RV known = VerifyKnownCardPresent(slotID);
    if (known != CKR_OK)
        return Result(member, known);
    const bool readWrite = (flags & CKF_RW_SESSION) != 0;
    // While the SO is logged in on a slot, PKCS #11 allows no read-only session there, since such
    // a session has no SO state. A read/write request skips this test.
    if (!readWrite && sessions_.HasSessionInState(slotID, CKS_RW_SO_FUNCTIONS))
        return Result(member, CKR_SESSION_READ_WRITE_SO_EXISTS);
    const CK_SESSION_HANDLE handle = sessions_.CreateSession(slotID, readWrite);
    // Handle 0 means that no session was created, and it is reported as lack of memory.
    if (handle == 0)
        return Result(member, CKR_HOST_MEMORY);
    *phSession = handle;
    Result(member, CKR_OK);
    LogPkcs11(3, "    hSession: 0x%X", static_cast<unsigned>(handle));
    return CKR_OK;
}

CK_RV Pkcs11Provider::C_CloseSession(CK_SESSION_HANDLE hSession)
{
    static const char* const member = "C_CloseSession";
    LogPkcs11(3, "Pkcs11Provider::C_CloseSession(0x%X)", static_cast<unsigned>(hSession));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0)
        return Result(member, CKR_ARGUMENTS_BAD);
    // A false result means the handle was not in use, so closing the same session twice gives
    // CKR_SESSION_HANDLE_INVALID the second time.
    return Result(member, sessions_.CloseSession(hSession) ? CKR_OK : CKR_SESSION_HANDLE_INVALID);
}

CK_RV Pkcs11Provider::C_CloseAllSessions(CK_SLOT_ID slotID)
{
    static const char* const member = "C_CloseAllSessions";
    LogPkcs11(3, "Pkcs11Provider::C_CloseAllSessions(0x%X)", static_cast<unsigned>(slotID));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (slotID == 0)
        return Result(member, CKR_ARGUMENTS_BAD);
    // No result is checked here, so a slot without open sessions also yields CKR_OK.
    sessions_.CloseAllSessions(slotID);
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo)
{
    static const char* const member = "C_GetSessionInfo";
    LogPkcs11(3, "Pkcs11Provider::C_GetSessionInfo(0x%X, %p)", static_cast<unsigned>(hSession),
              static_cast<void*>(pInfo));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || pInfo == nullptr)
        return Result(member, CKR_ARGUMENTS_BAD);
    // Get returns the session already locked, and EntryLock only gives that level back at scope
    // exit. The slot, state and mode below are therefore read under one hold of the lock.
    EntryLock<Session> session(sessions_.Get(hSession, true));
    if (!session)
        return Result(member, CKR_SESSION_HANDLE_INVALID);
    pInfo->slotID = session->GetSlotId();
    pInfo->state = session->GetState();
    // Every session is serial, because C_OpenSession refuses the others, so only the read/write
    // bit varies.
    pInfo->flags = CKF_SERIAL_SESSION | (session->IsReadWrite() ? CKF_RW_SESSION : 0);
    pInfo->ulDeviceError = 0;
    return Result(member, CKR_OK);
}

// Hands the slot's pair to in-process code in a locked state. On success the caller holds one lock
// level and must call Unlock on the pair; on failure nothing is held and *ppPair is unchanged.
CK_RV Pkcs11Provider::C_GetReaderCardPair(CK_SLOT_ID slotID, Core::ReaderCardPair** ppPair)
{
    if (ppPair == nullptr)
        return CKR_ARGUMENTS_BAD;
    const CK_RV known = VerifyKnownCardPresent(slotID);
    if (known != CKR_OK)
        return known;
    Core::ReaderCardPair* pair = LockPairOfSlot(slotID);
    // The slot can disappear between the card check and this lock, so null is still possible here.
    if (pair == nullptr)
        return CKR_SLOT_ID_INVALID;
    *ppPair = pair;
    return CKR_OK;
}

} // namespace Pkcs11
} // namespace Tarnel
