// Slots and tokens: C_GetSlotList(Ex), C_GetSlotInfo, C_GetTokenInfo and
// the mechanism table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/CoreResult.h"
#include "core/CardInfo.h"
#include "core/CardType.h"
#include "core/PinCache.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/CkNames.h"
#include "logging/Pkcs11Log.h"
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

using PairLock = EntryLock<Core::ReaderCardPair>;

// Fills a fixed-width PKCS #11 text field: blanks first, then the text over them. Longer text is
// cut at size, and no terminating zero is written, so readers must bound the field by its width. A
// 24-character text in a 32-byte field leaves 8 trailing blanks.
void CopyPadded(CK_UTF8CHAR* field, size_t size, const char* text, size_t length)
{
    std::memset(field, ' ', size);
    std::memcpy(field, text, std::min(length, size));
}

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

// 100-nanosecond units since 1970 of a "DDMMYYYYhhmmss" UTC time; -1 when
// the text is not such a time.
long long TicksOfCardTime(const char* text)
{
    int day, month, year, hour, minute, second;
    // The exact length is tested first because the field widths alone would accept shorter or
    // longer text. The text must be zero-terminated for strlen.
    if (std::strlen(text) != 14 ||
        std::sscanf(text, "%2d%2d%4d%2d%2d%2d", &day, &month, &year, &hour, &minute, &second) != 6)
        return -1;
    std::tm parts{};
    parts.tm_mday = day;
    // tm counts months from 0 and years from 1900: "01022024123000" is 1 February 2024, 12:30:00,
    // giving tm_mon 1 and tm_year 124.
    parts.tm_mon = month - 1;
    parts.tm_year = year - 1900;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC, whereas mktime would shift them by the local time zone. One
    // second is 10,000,000 units, so the example above, 1706790600 seconds, becomes
    // 17067906000000000.
    const time_t seconds = timegm(&parts);
    return seconds == static_cast<time_t>(-1) ? -1 : static_cast<long long>(seconds) * 10000000LL;
}

// Compares the age of the last PIN change with the validity period of the policy at index 1, the
// index TokenFlags uses for the user PIN. A missing policy, a clear 0x02 bit or an unreadable
// change time all give false, so the flag is raised only on usable data.
bool UserPinToBeChanged(const Core::CardInfo& info)
{
    const Core::PinPolicy& policy = info.pinPolicy[1];
    if (!info.pinPolicyValid || !(policy.flags & 0x02))
        return false;
    const long long changed = TicksOfCardTime(info.lastPinChange);
    if (changed < 0)
        return false;
    const long long now = static_cast<long long>(std::time(nullptr)) * 10000000LL;
    // One hour in 100-nanosecond units: 3600 seconds times 10,000,000.
    const long long hour = 36000000000LL;
    // The cast comes first so that the product is formed in 64 bits: 90 days are
    // 77,760,000,000,000 units. The comparison is strict, so a PIN exactly as old as the limit is
    // not yet due. A change time ahead of the host clock gives a negative age and also false.
    return now - changed > static_cast<long long>(policy.validityDays) * 24 * hour;
}

// Builds the token flags from the card's counters. In the authCode arrays, index 1 belongs to the
// user PIN and index 2 to the SO PIN; swapping them would report one PIN's state as the other's.
CK_FLAGS TokenFlags(const Core::CardInfo& info, bool pinPad)
{
    CK_FLAGS flags = CKF_LOGIN_REQUIRED;
    if (UserPinToBeChanged(info)) {
        flags |= CKF_USER_PIN_TO_BE_CHANGED;
        LogPkcs11(3, "    Set flag CKF_USER_PIN_TO_BE_CHANGED");
    }
    // The protected path needs both the setting and a reader with a PIN pad. With either missing,
    // applications are expected to pass the PIN themselves.
    if (GetConfigPkcs11().GetProtectAuthPath() && pinPad) {
        flags |= CKF_PROTECTED_AUTHENTICATION_PATH;
        LogPkcs11(3, "    Set flag CKF_PROTECTED_AUTHENTICATION_PATH");
    }
    if (info.authCodeInitialized[2] == 1)
        flags |= CKF_TOKEN_INITIALIZED;
    if (info.authCodeInitialized[1] == 1)
        flags |= CKF_USER_PIN_INITIALIZED;
    if (info.authCodeTriesLeft[1] == 1)
        flags |= CKF_USER_PIN_FINAL_TRY;
    // The low-count test overlaps the final-try test: 2 tries left set only the low flag, 1 sets
    // both, and 0 sets the low flag without the final-try flag. The SO PIN works the same way with
    // a limit of 5.
    if (info.authCodeTriesLeft[1] < 3)
        flags |= CKF_USER_PIN_COUNT_LOW;
    // The locked flag comes from the card's blocked mark, not from a try count of 0.
    if (info.authCodeBlocked[1] == 1)
        flags |= CKF_USER_PIN_LOCKED;
    if (info.authCodeTriesLeft[2] == 1)
        flags |= CKF_SO_PIN_FINAL_TRY;
    if (info.authCodeTriesLeft[2] < 5)
        flags |= CKF_SO_PIN_COUNT_LOW;
    if (info.authCodeBlocked[2] == 1)
        flags |= CKF_SO_PIN_LOCKED;
    return flags;
}

// Maps the card type to a major and minor version, for example 3.5 for both Starcos 3.5 types. A
// type without a case here reports 0.0, so a new card type needs its own case as well as a place
// in the range C_GetTokenInfo accepts.
CK_VERSION HardwareVersion(uint32_t cardType)
{
    switch (cardType) {
    case Core::CardTypeStarcos30:
        return {3, 0};
    case Core::CardTypeStarcos35:
    case Core::CardTypeStarcos35eSIGN:
        return {3, 5};
    case Core::CardTypeStarcos37:
        return {3, 7};
    default:
        return {0, 0};
    }
}

// Supplies the word for the log line in C_GetTokenInfo. The leading blank belongs to the word, so
// "user PIN%s locked" reads well with and without it.
const char* Not(CK_FLAGS flags, CK_FLAGS flag)
{
    return (flags & flag) ? "" : " not";
}

// One supported mechanism with the values C_GetMechanismInfo copies out. For the RSA rows the key
// sizes are in bits; the digest rows use no key and hold 0.
struct MechanismRow {
    CK_MECHANISM_TYPE type;
    CK_ULONG minKeySize;
    CK_ULONG maxKeySize;
    CK_FLAGS flags;
};

// Both mechanism calls read this table, so a new row appears in the list and in the details
// together. The row order is the order in which C_GetMechanismList returns the types.
const MechanismRow kMechanisms[] = {
    {CKM_MD5, 0, 0, CKF_DIGEST},
    {CKM_SHA_1, 0, 0, CKF_DIGEST},
    {CKM_SHA256, 0, 0, CKF_DIGEST},
    {CKM_SHA384, 0, 0, CKF_DIGEST},
    {CKM_SHA512, 0, 0, CKF_DIGEST},
    {CKM_RSA_PKCS_KEY_PAIR_GEN, 1024, 2048, CKF_HW | CKF_GENERATE_KEY_PAIR},
    {CKM_RSA_PKCS, 1024, 2048, CKF_HW | CKF_ENCRYPT | CKF_DECRYPT | CKF_SIGN | CKF_VERIFY},
};
// Derived from the table, so it follows added or removed rows; it is 7 with the rows above.
constexpr CK_ULONG kMechanismCount = sizeof(kMechanisms) / sizeof(kMechanisms[0]);

} // namespace

// Refreshes the slot list, then walks it once, closing sessions whose card or reader is gone and
// listing the matching slots in the same pass. Even a call that only asks for the count can
// therefore close sessions.
CK_RV Pkcs11Provider::C_GetSlotListEx(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount,
                                      bool refresh)
{
    static const char* const member = "C_GetSlotListEx";
    LogPkcs11(3, "Pkcs11Provider::C_GetSlotListEx(%s, %p, %p, %s)", TrueFalse(tokenPresent != CK_FALSE),
              static_cast<void*>(pSlotList), static_cast<void*>(pulCount), TrueFalse(refresh));
    // The update comes before the walk so that the walk sees the current readers. Lack of memory
    // keeps its own return code; any other failure becomes CKR_FUNCTION_FAILED.
    const int32_t updated = slots_.Update(refresh);
    if (updated == Core::ERR_NO_MEMORY)
        return Result(member, CKR_HOST_MEMORY);
    if (updated != Core::OK)
        return Result(member, CKR_FUNCTION_FAILED);
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (pulCount == nullptr)
        return Result(member, CKR_ARGUMENTS_BAD);

    CK_RV rv = CKR_OK;
    // The capacity is saved now because *pulCount is overwritten with the result at the end. It
    // plays no part when pSlotList is null.
    const CK_ULONG capacity = *pulCount;
    CK_ULONG listed = 0;
    // The walk goes by slot id and not by pointer, with no list lock held between steps; id 0 ends
    // it.
    for (uint32_t slotId = slots_.GetFirst(); slotId != 0; slotId = slots_.GetNext(slotId)) {
        Core::ReaderCardPair* pair = slots_.GetReaderCardPair(slotId, true);
        // A slot can leave the list after its id was fetched. The walk then stops with an error,
        // and *pulCount holds only the slots counted so far.
        if (pair == nullptr) {
            rv = CKR_FUNCTION_FAILED;
            break;
        }
        bool closeSessions = false;
        bool hasToken = false;
        const bool attached = Core::ReaderCardPairList::IsAttached(*pair);
        // A requested refresh closes the sessions of every slot, even where the card has not
        // changed. The Czech message says that the cache is being invalidated and the sessions and
        // their objects deleted.
        if (refresh) {
            LogPkcs11(3, "Pkcs11Provider::C_GetSlotList(): vyzadovano zneplatneni cache, mazu vsechny prislusne "
                         "sessiony a jejich objekty");
            closeSessions = true;
        }
        if (!attached) {
            LogPkcs11(2, "Pkcs11Provider::C_GetSlotList(): ctecka odpojena, mazu vsechny prislusne sessiony a jejich "
                         "objekty");
            closeSessions = true;
        } else if (pair->IsSupportedCardPresent()) {
            LogPkcs11(3, "Pkcs11Provider::C_GetSlotList(): detekovana karta ve ctecce");
            // Reached only for an attached reader with a supported card. A changed card still
            // counts as a token, but sessions opened on its predecessor must go.
            if (pair->GetReader()->Changed()) {
                LogPkcs11(2, "Pkcs11Provider::C_GetSlotList(): zmenena karta ve ctecce, mazu vsechny prislusne "
                             "sessiony a jejich objekty");
                closeSessions = true;
            } else {
                LogPkcs11(3, "Pkcs11Provider::C_GetSlotList(): karta nebyla ve ctecce zmenena");
            }
            hasToken = true;
        } else {
            LogPkcs11(2, "Pkcs11Provider::C_GetSlotList(): odstranena karta ze ctecky, mazu vsechny prislusne "
                         "sessiony a jejich objekty");
            closeSessions = true;
        }
        // The pair is released before any session is closed. Lists take their own lock before
        // those of their entries, so holding the pair while entering the session list could
        // deadlock with another thread.
        pair->Unlock();
        if (closeSessions)
            sessions_.CloseAllSessions(slotId);
        CloseSessionsOfChangedCard(slotId);
        // With tokenPresent set, a slot needs a supported card; otherwise an attached reader is
        // enough. A detached reader is listed in neither case.
        if (tokenPresent != CK_FALSE ? hasToken : attached) {
            ++listed;
            if (pSlotList != nullptr) {
                // Counting goes on past the capacity so that the caller learns the size needed.
                // With room for 2 and 3 matching slots, the first two ids are written, the result
                // is CKR_BUFFER_TOO_SMALL and *pulCount becomes 3.
                if (listed <= capacity)
                    pSlotList[listed - 1] = slotId;
                else
                    rv = CKR_BUFFER_TOO_SMALL;
            }
        }
    }
    *pulCount = listed;
    Result(member, rv);
    if (rv == CKR_OK)
        LogPkcs11(3, "    ulCount: %d", static_cast<int>(listed));
    return rv;
}

// Describes the reader behind a slot, with or without a card in it. A pair without a reader yields
// CKR_FUNCTION_FAILED and leaves slotDescription untouched, though the remaining fields are still
// filled.
CK_RV Pkcs11Provider::C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo)
{
    static const char* const member = "C_GetSlotInfo";
    LogPkcs11(3, "Pkcs11Provider::C_GetSlotInfo(0x%X, %p)", static_cast<unsigned>(slotID),
              static_cast<void*>(pInfo));
    CK_RV rv = CKR_OK;
    // PairLock takes over a lock level already entered and releases it on every return path; it
    // does not lock by itself. The pair may be used only after rv has been checked.
    PairLock pair(EnterPairCall(slotID, slotID == 0 || pInfo == nullptr, CKR_SLOT_ID_INVALID, rv));
    if (rv != CKR_OK)
        return Result(member, rv);
    if (pair->GetReader() != nullptr) {
        const char* name = pair->GetReader()->GetName();
        CopyPadded(pInfo->slotDescription, sizeof(pInfo->slotDescription), name, std::strlen(name));
    } else {
        rv = CKR_FUNCTION_FAILED;
    }
    std::memset(pInfo->manufacturerID, ' ', sizeof(pInfo->manufacturerID));
    // A card that is mute does not count as present. C_GetTokenInfo applies the same limit, so a
    // slot reported without a token there gives CKR_TOKEN_NOT_PRESENT.
    const bool present = pair->GetCardState() > Core::CardStateMute;
    pInfo->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (present ? CKF_TOKEN_PRESENT : 0);
    pInfo->hardwareVersion = {0, 0};
    pInfo->firmwareVersion = {0, 0};
    Result(member, rv);
    if (rv == CKR_OK) {
        // The field has no terminating zero, so the precision of 64 keeps the log from reading
        // past it.
        LogPkcs11(3, "    description: %.64s", reinterpret_cast<const char*>(pInfo->slotDescription));
        LogPkcs11(3, "    token present: %s", TrueFalse(present));
    }
    return rv;
}

// Describes the card itself. The pair stays locked from the checks to the last log line, so the
// card type, the card information and the reader are read under one hold. pInfo is first written
// after the last check that can fail.
CK_RV Pkcs11Provider::C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo)
{
    static const char* const member = "C_GetTokenInfo";
    LogPkcs11(3, "Pkcs11Provider::C_GetTokenInfo(0x%X, %p)", static_cast<unsigned>(slotID),
              static_cast<void*>(pInfo));
    CK_RV rv = CKR_OK;
    PairLock pair(EnterPairCall(slotID, slotID == 0 || pInfo == nullptr, CKR_FUNCTION_FAILED, rv));
    if (rv != CKR_OK)
        return Result(member, rv);
    if (pair->GetCardState() <= Core::CardStateMute)
        return Result(member, CKR_TOKEN_NOT_PRESENT);
    const uint32_t cardType = pair->GetCardType();
    // The range test relies on the numeric order of the card type constants, so a new type must
    // lie between the two ends to be accepted.
    if (cardType < Core::CardTypeStarcos30 || cardType > Core::CardTypeStarcos37 || pair->HasNoCard())
        return Result(member, CKR_TOKEN_NOT_RECOGNIZED);
    const Core::CardInfo* info = pair->GetCardInfo(false);
    if (info == nullptr)
        return Result(member, CKR_DEVICE_ERROR);

    // cardNumber may fill its array without a terminating zero, hence the bounded length.
    const size_t idLength = strnlen(info->cardNumber, sizeof(info->cardNumber));
    std::memset(pInfo->label, ' ', sizeof(pInfo->label));
    std::memset(pInfo->serialNumber, ' ', sizeof(pInfo->serialNumber));
    // Only a full 32-character number is used, and its last 16 characters become both label and
    // serial number. The label keeps 16 trailing blanks; the serial number is filled exactly. With
    // any other length both stay blank.
    if (idLength == 32) {
        std::memcpy(pInfo->label, info->cardNumber + 16, 16);
        std::memcpy(pInfo->serialNumber, info->cardNumber + 16, 16);
    }
    const char* manufacturer = "Giesecke & Devrient GmbH";
    CopyPadded(pInfo->manufacturerID, sizeof(pInfo->manufacturerID), manufacturer, std::strlen(manufacturer));
    CopyPadded(pInfo->model, sizeof(pInfo->model), info->cardName, strnlen(info->cardName, sizeof(info->cardName)));
    // The reader is tested for null before it is asked for a PIN pad, since a pair can lack one.
    pInfo->flags = TokenFlags(*info, pair->GetReader() != nullptr && pair->GetReader()->HasPinPad());
    // For the two maximum counts, PKCS #11 reads 0 as no practical limit
    // (CK_EFFECTIVELY_INFINITE).
    pInfo->ulMaxSessionCount = 0;
    pInfo->ulSessionCount = 0;
    pInfo->ulMaxRwSessionCount = 0;
    pInfo->ulRwSessionCount = 0;
    // The structure has one length range for both codes, so the widest is given: a PIN of 4 to 8
    // and a PUK of 8 to 10 would be reported as 4 to 10.
    pInfo->ulMaxPinLen = std::max(info->maxPinLength, info->maxPukLength);
    pInfo->ulMinPinLen = std::min(info->minPinLength, info->minPukLength);
    // A size of 0 is taken as not known and is not reported as an empty or full card.
    pInfo->ulTotalPublicMemory = info->totalMemory > 0 ? info->totalMemory : CK_UNAVAILABLE_INFORMATION;
    pInfo->ulFreePublicMemory = info->freeMemory > 0 ? info->freeMemory : CK_UNAVAILABLE_INFORMATION;
    pInfo->ulTotalPrivateMemory = CK_UNAVAILABLE_INFORMATION;
    pInfo->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
    pInfo->hardwareVersion = HardwareVersion(cardType);
    pInfo->firmwareVersion = {info->fsMajorVersion, info->fsMinorVersion};
    // The time is filled with the character '0', not with zero bytes. It carries no meaning,
    // because TokenFlags does not set CKF_CLOCK_ON_TOKEN.
    std::memset(pInfo->utcTime, '0', sizeof(pInfo->utcTime));

    Result(member, CKR_OK);
    LogPkcs11(3, "    label: %.32s", reinterpret_cast<const char*>(pInfo->label));
    LogPkcs11(3, "    model: %.16s", reinterpret_cast<const char*>(pInfo->model));
    LogPkcs11(3, "    serial number: %.16s", reinterpret_cast<const char*>(pInfo->serialNumber));
    LogPkcs11(3, "    flags: token%s initialized, user PIN%s initialized, user PIN%s locked, SO PIN%s locked",
              Not(pInfo->flags, CKF_TOKEN_INITIALIZED), Not(pInfo->flags, CKF_USER_PIN_INITIALIZED),
              Not(pInfo->flags, CKF_USER_PIN_LOCKED), Not(pInfo->flags, CKF_SO_PIN_LOCKED));
    return CKR_OK;
}

CK_RV Pkcs11Provider::C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList,
                                         CK_ULONG_PTR pulCount)
{
    static const char* const member = "C_GetMechanismList";
    LogPkcs11(3, "Pkcs11Provider::C_GetMechanismList(0x%X, %p, %p)", static_cast<unsigned>(slotID),
              static_cast<void*>(pMechanismList), static_cast<void*>(pulCount));
    // The table is the same for every slot, so this checks the slot without keeping a pair locked,
    // unlike the two information calls above.
    CK_RV rv = EnterSlotCall(slotID, slotID == 0 || pulCount == nullptr);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (pMechanismList != nullptr) {
        // Too small a buffer receives nothing, unlike in C_GetSlotListEx, which fills what fits. A
        // caller with room for 5 gets CKR_BUFFER_TOO_SMALL and a count of 7; a null list gets the
        // count with CKR_OK.
        if (*pulCount < kMechanismCount) {
            rv = CKR_BUFFER_TOO_SMALL;
        } else {
            for (CK_ULONG i = 0; i < kMechanismCount; ++i)
                pMechanismList[i] = kMechanisms[i].type;
        }
    }
    *pulCount = kMechanismCount;
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo)
{
    static const char* const member = "C_GetMechanismInfo";
    LogPkcs11(3, "Pkcs11Provider::C_GetMechanismInfo(0x%X, 0x%X, %p)", static_cast<unsigned>(slotID),
              static_cast<unsigned>(type), static_cast<void*>(pInfo));
    const CK_RV rv = EnterSlotCall(slotID, slotID == 0 || pInfo == nullptr);
    if (rv != CKR_OK)
        return Result(member, rv);
    // A type outside the table falls through to CKR_MECHANISM_INVALID and leaves *pInfo unchanged.
    for (const MechanismRow& row : kMechanisms) {
        if (row.type == type) {
            pInfo->ulMinKeySize = row.minKeySize;
            pInfo->ulMaxKeySize = row.maxKeySize;
            pInfo->flags = row.flags;
            return Result(member, CKR_OK);
        }
    }
    return Result(member, CKR_MECHANISM_INVALID);
}

} // namespace Pkcs11
} // namespace Tarnel
