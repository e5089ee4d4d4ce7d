/*
 * Holds the provider's life cycle and the checks that tie sessions to the card in a slot.
 * C_Initialize starts the dialogs, opens the slot monitor and sets the initialized flag;
 * C_Finalize and Unload undo this in a fixed order: flag, monitor, pairs, dialogs.
 * VerifyKnownCardPresent rereads the reader under the pair's lock and closes the slot's sessions
 * once the card is gone, changed or unknown. Return codes pass through Result, which logs them, in
 * the C_ members.
 */
#include "entry/Pkcs11Provider.h"

#include <cstring>
#include <string>

#include "carddialogs/CardDialogs.h"
#include "carddialogs/Texts.h"
#include "core/ConfigGlobal.h"
#include "core/CardType.h"
#include "core/PinCache.h"
#include "entry/BuildInfo.h"
#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

constexpr const char* kSeparator = "--------------------------------------------------";

// Fills a fixed PKCS#11 text field, which is padded with blanks and has no terminating zero: 3
// characters in a 32-byte field leave 29 blanks. Longer text is cut at the field's size.
void CopyPadded(CK_UTF8CHAR* field, size_t size, const char* text)
{
    std::memset(field, ' ', size);
    const size_t length = std::min(std::strlen(text), size);
    std::memcpy(field, text, length);
}

} // namespace

Pkcs11Provider::Pkcs11Provider() : sessions_(*this), groups_(*this) {}

Pkcs11Provider::~Pkcs11Provider()
{
    Unload();
}

Pkcs11Provider& GetProvider()
{
    // Never destroyed: the pairs are destroyed at unload, before the card
    // core shuts down, and nothing else needs the destructor.
    static Pkcs11Provider* provider = new Pkcs11Provider();
    return *provider;
}

// Hands `rv` back unchanged, so a member can log and return in one statement. Success is logged at
// level 3, anything else at level 1.
CK_RV Pkcs11Provider::Result(const char* member, CK_RV rv)
{
    LogPkcs11(rv == CKR_OK ? 3 : 1, "Pkcs11Provider::%s() => %s", member, CkrName(rv));
    return rv;
}

CK_RV Pkcs11Provider::NotSupported(const char* member, const std::string& arguments, CK_RV answer)
{
    LogPkcs11(1, "Pkcs11Provider::%s(%s)", member, arguments.c_str());
    return Result(member, answer);
}

CK_RV Pkcs11Provider::C_Initialize(CK_VOID_PTR pInitArgs)
{
    LogPkcs11(3, "%s", kSeparator);
    LogPkcs11(3, "Pkcs11Provider::C_Initialize(%p)", pInitArgs);
    LogPkcs11(3, "Process: %s", ProcessPath());
    LogPkcs11(3, "Version: %s (%s %s, %s, %s)", kVersionText, BuildDate(), BuildTime(), SourceRevision(),
              kArchitecture);
    const Core::ConfigGlobal& global = Core::GetConfigGlobal();
    LogPkcs11(3, "Tarnel: %s (%li)", global.GetVersion(), static_cast<long>(global.GetCustomerCode()));

    // The dialog texts are looked for beside the ini file: "/etc/x/a.ini" gives "/etc/x", and a
    // path without a separator gives an empty folder. A failure here is swallowed, so that missing
    // dialogs do not keep the module from initializing.
    try {
        QelCardDialogs::Initialize();
        const std::string& iniPath = GetConfigPkcs11().GetIniPath();
        const size_t slash = iniPath.find_last_of("\\/");
        QelCardDialogs::LoadTexts(slash != std::string::npos ? iniPath.substr(0, slash) : std::string());
        QelCardDialogs::SetLanguage(QelCardDialogs::LanguageSection(global.GetLanguage()));
    } catch (...) {
    }

    CK_RV rv = CKR_OK;
    if (initialized_.load()) {
        rv = CKR_CRYPTOKI_ALREADY_INITIALIZED;
    } else if (pInitArgs != nullptr) {
        const CK_C_INITIALIZE_ARGS* args = static_cast<const CK_C_INITIALIZE_ARGS*>(pInitArgs);
        // The standard wants the four mutex callbacks together or not at all. One to three give
        // CKR_ARGUMENTS_BAD; four are accepted only with CKF_OS_LOCKING_OK, as the module does not
        // use the caller's mutexes.
        const int callbacks = (args->CreateMutex != nullptr) + (args->DestroyMutex != nullptr) +
                              (args->LockMutex != nullptr) + (args->UnlockMutex != nullptr);
        if (args->pReserved != nullptr)
            rv = CKR_ARGUMENTS_BAD;
        else if (callbacks == 4 && !(args->flags & CKF_OS_LOCKING_OK))
            rv = CKR_CANT_LOCK;
        else if (callbacks != 0 && callbacks != 4)
            rv = CKR_ARGUMENTS_BAD;
    }
    if (rv == CKR_OK) {
        // C_Finalize cancels the monitor, so it is reopened here, before the flag lets other calls
        // in.
        monitor_.Reopen();
        initialized_.store(true);
    }
    return Result("C_Initialize", rv);
}

void Pkcs11Provider::DestroyAllSlots()
{
    // Asks for the first slot anew each time, because the one just looked at has been destroyed.
    // Zero means that no slot is left.
    for (uint32_t slotId = slots_.GetFirst(); slotId != 0; slotId = slots_.GetFirst())
        slots_.DestroyReaderCardPair(slotId);
}

CK_RV Pkcs11Provider::C_Finalize(CK_VOID_PTR pReserved)
{
    LogPkcs11(3, "Pkcs11Provider::C_Finalize(%p)", pReserved);
    if (!initialized_.load())
        return Result("C_Finalize", CKR_CRYPTOKI_NOT_INITIALIZED);
    if (pReserved != nullptr)
        return Result("C_Finalize", CKR_ARGUMENTS_BAD);
    // Cleared first, so that calls checking the flag are turned away while the teardown runs.
    initialized_.store(false);
    // Returns once every slot-event waiter has left: only then may the
    // pairs it watches go.
    monitor_.Cancel_Std();
    DestroyAllSlots();
    QelCardDialogs::Shutdown();
    return Result("C_Finalize", CKR_OK);
}

void Pkcs11Provider::Unload()
{
    // Unlike C_Finalize this makes no demand on the state: it also serves a module that was never
    // initialized or is already finalized, hence the check before the dialogs are shut down.
    initialized_.store(false);
    monitor_.Cancel_Std();
    DestroyAllSlots();
    if (QelCardDialogs::IsInitialized())
        QelCardDialogs::Shutdown();
}

CK_RV Pkcs11Provider::C_GetInfo(CK_INFO_PTR pInfo)
{
    LogPkcs11(3, "Pkcs11Provider::C_GetInfo(%p)", static_cast<void*>(pInfo));
    if (!initialized_.load())
        return Result("C_GetInfo", CKR_CRYPTOKI_NOT_INITIALIZED);
    if (pInfo == nullptr)
        return Result("C_GetInfo", CKR_ARGUMENTS_BAD);
    pInfo->cryptokiVersion.major = 2;
    pInfo->cryptokiVersion.minor = 20;
    CopyPadded(pInfo->manufacturerID, sizeof(pInfo->manufacturerID), "Qel");
    pInfo->flags = 0;
    CopyPadded(pInfo->libraryDescription, sizeof(pInfo->libraryDescription), "Qel Tarnel PKCS#11 Library");
    pInfo->libraryVersion.major = kVersionMajor;
    pInfo->libraryVersion.minor = kVersionMinor;
    return Result("C_GetInfo", CKR_OK);
}

CK_RV Pkcs11Provider::C_GetFunctionStatus(CK_SESSION_HANDLE hSession)
{
    LogPkcs11(3, "Pkcs11Provider::C_GetFunctionStatus(0x%X)", static_cast<unsigned>(hSession));
    return Result("C_GetFunctionStatus", CKR_FUNCTION_NOT_SUPPORTED);
}

CK_RV Pkcs11Provider::C_CancelFunction(CK_SESSION_HANDLE hSession)
{
    LogPkcs11(3, "Pkcs11Provider::C_CancelFunction(0x%X)", static_cast<unsigned>(hSession));
    return Result("C_CancelFunction", CKR_FUNCTION_NOT_SUPPORTED);
}

void Pkcs11Provider::CloseSessionsOfChangedCard(CK_SLOT_ID slotID)
{
    // The range check comes before the cast, which would otherwise turn a 64-bit id such as
    // 0x100000001 into slot 1.
    if (slotID <= 0xFFFF && slots_.TakeCardChanged(static_cast<uint32_t>(slotID)))
        sessions_.CloseAllSessions(slotID);
}

CK_RV Pkcs11Provider::VerifyKnownCardPresent(CK_SLOT_ID slotID)
{
    Core::ReaderCardPair* pair = LockPairOfSlot(slotID);
    if (pair == nullptr)
        return CKR_SLOT_ID_INVALID;
    CK_RV rv = CKR_OK;
    if (pair->GetCardState() < Core::CardStateUnpowered) {
        rv = CKR_TOKEN_NOT_PRESENT;
    } else if (pair->GetCardType() < Core::CardTypeStarcos30 || pair->GetCardType() > Core::CardTypeStarcos37 ||
               pair->HasNoCard()) {
        rv = CKR_TOKEN_NOT_RECOGNIZED;
    } else {
        bool changed = false;
        // The state is read from the reader again, since the stored one may predate a swap. If the
        // reading fails, neither branch below applies and the card counts as present.
        const bool reread = pair->GetReader()->UpdateReaderStateOwnContext(&changed) == 0;
        if (reread && pair->GetCardState() < Core::CardStateUnpowered) {
            // Gone since the state was last read (a failed card command may
            // have read it then, taking the change with it).
            rv = CKR_TOKEN_NOT_PRESENT;
        } else if (reread && changed) {
            rv = CKR_DEVICE_REMOVED;
            // The card object goes with the card it was made for: the next
            // caller meets the card now in the reader, never the old one's
            // cached data.
            pair->GetPinCache()->Clear();
            pair->DestroyCard();
            // The new card is set up for later callers, but this call still answers
            // CKR_DEVICE_REMOVED, as its sessions belonged to the old card.
            const uint32_t type = pair->DetectCardType();
            if (type != Core::CardTypeUnknown)
                pair->CreateCard(type);
        }
    }
    // Released before the sessions are closed below.
    pair->Unlock();
    // A card object replaced behind the sessions' back counts as removed.
    if (rv == CKR_OK && slots_.TakeCardChanged(static_cast<uint32_t>(slotID)) &&
        sessions_.HasSessionsOnSlot(slotID))
        rv = CKR_DEVICE_REMOVED;
    if (rv != CKR_OK) {
        LogPkcs11(2, "Pkcs11Provider::VerifyKnownCardPresent(): odstranena/zmenena karta ve ctecce, mazu vsechny "
                     "prislusne sessiony a jejich objekty");
        sessions_.CloseAllSessions(slotID);
    }
    return rv;
}

} // namespace Pkcs11
} // namespace Tarnel
