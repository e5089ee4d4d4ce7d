// Setting up, changing, unblocking, resetting and deactivating the codes of
// the four profiles. The eSign PIN lives under several card references; its
// set-up, change and unblock mark their work pending on the card before the
// first command and clear the mark after the last, so that a run cut short
// (card pulled, process ended) is recognised and finished by the next call.
// Codes never reach the log: entry lines show a dash in their place.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/ConfigCore.h"
#include "core/CoreLog.h"
#include "core/Hash.h"
#include "core/PinStateRecords.h"
#include "core/ProfileFileSystem.h"
#include "core/ReaderCardPair.h"
#include "core/SPEDlgImpl.h"
#include "core/SecureMessagingWsc.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {
// Operations as the PIN-pad helpers of the pair name them.
constexpr uint32_t kOpUnblock = 1;
// These numbers serve the keypad helpers and the prompt choice. They run the opposite way to the
// numbers of the pending marks: there 1 is set-up, 2 change and 3 unblock, so a kOp value must not
// be used as an index into pinOperationPending.
constexpr uint32_t kOpChange = 2;
constexpr uint32_t kOpSetUp = 3;

// Indexed by code type, so type 1 gives 0x02, type 2 gives 0x04 and type 3 gives 0x08. Entry 0 is
// filler, as types start at 1.
constexpr uint8_t kFlagBit[4] = {0, 0x02, 0x04, 0x08};
// The types under which the eSign PIN is addressed, with type 1 first. Loops run over the first
// EsignReferenceCount() entries, so that count must not exceed 3.
constexpr uint32_t kEsignTypes[3] = {1, 4, 5};
// Any fixed code; presented until the retry counter is used up.
constexpr char kBlockingCode[] = "31415926";
// Bounds the repeat loop in blockAuthCode, so that a card that keeps answering "wrong code"
// without reporting a block cannot hold the call for ever.
constexpr int kMaxBlockingTries = 16;

// Logged when the new PIN equals the old one and when its hash is found in the history. The caller
// gets ERR_PIN_POLICY_VIOLATED in both cases.
const char kSameAsEarlierPin[] =
    "This value of the new PIN cannot be set because it is identical to one of the previous PINs.";

// Hands out a pointer into the configuration's own text, so the caller must not free or change it.
// The length is counted up to the terminating zero and excludes it.
const uint8_t* TransportCode(uint32_t* length)
{
    const char* code = GetConfigCore().GetTransportCode();
    *length = static_cast<uint32_t>(std::strlen(code));
    return reinterpret_cast<const uint8_t*>(code);
}

// The codes a user changes and unblocks: the PIN and PIN 2; the PUK only
// through the operations made for it.
int32_t CheckUserCodeType(uint32_t type)
{
    // The PUK gets an answer of its own, "not allowed", while unknown types such as 0, 4 or 5 are
    // invalid parameters. Callers index the per-type arrays of the card info with the type
    // afterwards and rely on this check for the range.
    if (type == 2)
        return ERR_OPERATION_NOT_ALLOWED;
    return type == 1 || type == 3 ? OK : ERR_INVALID_PARAMETER;
}
} // namespace

// ---------------------------------------------------------------------------
// Shared checks and the PIN-pad exchange

int32_t StarcosCard::CheckCodeLength(uint32_t type, const uint8_t* code, uint32_t length, bool isNew) const
{
    // A missing or empty code fails here for every card type, before any range is looked at.
    if (code == nullptr || length == 0)
        return ERR_INVALID_PARAMETER;
    // Cards other than Starcos 3.7 get a fixed range of 4 to 12, whatever the type. On Starcos 3.7
    // the limits come from the card info.
    if (cardType_ != CardTypeStarcos37)
        return length >= 4 && length <= 12 ? OK : ERR_INVALID_PARAMETER;
    const CardInfo& info = cardInfo_;
    uint32_t low = info.minPinLength, high = info.maxPinLength;
    if (type == 2) {
        low = info.minPukLength;
        high = info.maxPukLength;
    } else if (type == 3) {
        low = info.minPin2Length;
        high = info.maxPin2Length;
    } else if (isNew) {
        // The stricter minimum binds new PINs alone, so that a shorter PIN set earlier can still
        // be entered as the old code. With minPinLength 6 and effectiveMinPinLength 8, a 7-digit
        // code is refused as new but accepted as old.
        low = std::max(info.effectiveMinPinLength, info.minPinLength);
    }
    return length >= low && length <= high ? OK : ERR_INVALID_PARAMETER;
}

// Besides the open check this asks for the card info, and callers read cardInfo_ only after an OK.
// Run it before trusting set-up marks, try counters or limits.
int32_t StarcosCard::CheckOpenWithCardInfo()
{
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    return GetCardInfo(false) == nullptr ? ERR_OPERATION_FAILED : OK;
}

// Runs without touching the card, so a badly formed code costs no try. The new code is examined
// first in each pair of checks, and the first failure is the one returned. The old code is
// measured against the looser limits for existing codes.
int32_t StarcosCard::CheckChangeCodes(uint32_t type, const uint8_t* oldCode, uint32_t oldLength,
                                      const uint8_t* newCode, uint32_t newLength) const
{
    int32_t result = CheckCodeLength(type, newCode, newLength, true);
    if (result == OK)
        result = CheckCodeLength(type, oldCode, oldLength, false);
    if (result == OK)
        result = CheckPinPolicy(type, newCode, newLength);
    if (result == OK)
        result = CheckPinPolicy(type, oldCode, oldLength);
    return result;
}

// A closed card or missing card info keeps its own error. ERR_NOT_SUPPORTED is returned only for
// an open card that is not an eSign one.
int32_t StarcosCard::CheckEsignCard()
{
    const int32_t result = CheckOpenWithCardInfo();
    return result == OK && !IsEsign() ? ERR_NOT_SUPPORTED : result;
}

// Must run before the first command that names the code, because the reference is looked up in the
// current directory. For all other codes it leaves the selection alone and returns OK.
int32_t StarcosCard::SelectDirectoryOfCode(uint32_t type)
{
    // PIN 2 of the eSign profiles lives in the application directory.
    return IsEsign() && type == 3 ? SelectDfPath(ProfileFileSystem::ApplicationDirectoryPath(), 0) : OK;
}

// Used after a failed keypad run, where the host has just one result for several references and
// cannot tell which of them were changed. Both records are read from the card before they are
// combined into the one state shown for the PIN.
void StarcosCard::RereadEsignPinState()
{
    readCardPinInfo();
    readCardPinOperationStatus();
    CombineEsignPinState();
}

// Checks the permitted character classes, not the length. Cards other than Starcos 3.7 and PIN 2
// pass unchecked; the PUK is held to policy 2, types 1 and 4 to policy 1, and other types are
// refused.
int32_t StarcosCard::CheckPinPolicy(uint32_t type, const uint8_t* code, uint32_t length) const
{
    if (cardType_ != CardTypeStarcos37 || type == 3)
        return OK;
    if (type < 1 || type > 4)
        return ERR_PIN_POLICY_VIOLATED;
    const PinPolicy& policy = cardInfo_.pinPolicy[type == 2 ? 2 : 1];
    return PinStateRecords::ClassesAllowed(policy, code, length) ? OK : ERR_PIN_POLICY_VIOLATED;
}

// Runs one keypad operation and returns the raw result of the card call, which callers translate
// with PinCommandResult. No code passes through here: the null pointers and zero lengths leave the
// entry to the reader.
int32_t StarcosCard::PinPadExchange(uint32_t type, uint32_t operation, int32_t* triesLeft)
{
    // On Starcos 3.7 an existing secure messaging session is dropped before the keypad command
    // goes out, so this has to stay ahead of the exchange.
    if (auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get()); secure && cardType_ == CardTypeStarcos37)
        secure->DropSession();
    // The prompt must be up before the call below, which waits for the user. There is no return
    // between showing and hiding it, so it disappears after success, failure and cancellation
    // alike; keep it that way when adding branches.
    SPEDlgShow(static_cast<int>(ReaderCardPair::SpePromptId(type, operation)), 103, nullptr);
    int32_t result = 0;
    const uint8_t reference = static_cast<uint8_t>(type);
    if (operation == kOpUnblock) {
        result = wsc_->ResetAuthCode(1, reference, nullptr, 0, 0, nullptr, 0, true, triesLeft);
        Wsc::CoreLogResult(result, "Wsc::ResetAuthCode(IngenicoiHC)");
    } else {
        result = wsc_->ChangeAuthCode(reference, nullptr, 0, nullptr, 0, true, triesLeft);
        Wsc::CoreLogResult(result, operation == kOpSetUp ? "Wsc::ChangeAuthCode(init,IngenicoiHC)"
                                                         : "Wsc::ChangeAuthCode(IngenicoiHC)");
    }
    SPEDlgHide();
    StoreLastError(result);
    return result;
}

// Folds raw card results into the core's codes. A cancelled entry becomes 2, which is neither OK
// nor one of the named errors. Anything unlisted becomes ERR_SCARD_FCE_FAILED; the callers keep
// the precise value through StoreLastError.
int32_t StarcosCard::PinCommandResult(int32_t wscResult) const
{
    switch (wscResult) {
    case 0:
        return OK;
    case SCARD_W_WRONG_CHV:
        return ERR_CARD_AUTH_CODE_INVALID;
    case SCARD_W_CHV_BLOCKED:
        return ERR_CARD_AUTH_CODE_BLOCKED;
    case SCARD_W_CANCELLED_BY_USER:
        return 2;
    default:
        return ERR_SCARD_FCE_FAILED;
    }
}

// ---------------------------------------------------------------------------
// Setting up

int32_t StarcosCard::InitAuthCode(uint32_t type, const uint8_t* code, uint32_t codeLength)
{
    // The PIN of an eSign card has to be set under several references in one resumable run, so it
    // takes its own path with its own log lines. Its PUK and PIN 2 continue below like the codes
    // of other cards.
    if (IsEsign() && type == 1)
        return InitAuthCodeEsign(code, codeLength);
    CoreLogInfo(GetCoreLogTarget(), "%s::InitAuthCode(%d, -)", ClassName(), static_cast<int>(type));
    int32_t result = InitAuthCodeByType(type, code, codeLength);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::InitAuthCode() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::InitAuthCodeByType(uint32_t type, const uint8_t* code, uint32_t codeLength)
{
    int32_t result = CheckOpenWithCardInfo();
    if (result != OK)
        return result;
    // Keeps the type inside kFlagBit and the per-type arrays used below. The PUK is allowed here,
    // unlike in changing and unblocking.
    if (type < 1 || type > 3)
        return ERR_INVALID_PARAMETER;
    CardInfo& info = cardInfo_;
    // When the reader takes the entry on its keypad, the code arguments are not examined and may
    // be empty. Otherwise they are checked before the card is asked anything.
    const bool pinPad = pair_ != nullptr && pair_->NeedsIngenicoPinPad(type, kOpSetUp);
    if (!pinPad) {
        result = CheckCodeLength(type, code, codeLength, true);
        if (result == OK)
            result = CheckPinPolicy(type, code, codeLength);
        if (result != OK)
            return result;
    }
    // A code is set up once. Without this stop the transport code would be presented against a
    // code that has already replaced it.
    if (info.authCodeInitialized[type] == 1)
        return ERR_OPERATION_NOT_ALLOWED;
    result = SelectDirectoryOfCode(type);
    if (result != OK)
        return result;
    int32_t triesLeft = -1;
    int32_t command = 0;
    if (pinPad) {
        command = PinPadExchange(type, kOpSetUp, &triesLeft);
    } else {
        uint32_t transportLength = 0;
        const uint8_t* transport = TransportCode(&transportLength);
        // These combinations need the transport code verified by a separate Login before the
        // change command accepts it. For the others, such as the PUK on Starcos 3.7, it is
        // presented just once, as the old code of the change.
        const bool verifyTransport = cardType_ == CardTypeStarcos35 ||
                                     (cardType_ == CardTypeStarcos35eSIGN && (type == 1 || type == 3)) ||
                                     (cardType_ == CardTypeStarcos37 && type == 3);
        if (verifyTransport) {
            result = Login(type, transport, transportLength, true, 0, false);
            if (result != OK)
                return result;
        }
        // Setting up is a change from the transport code to the user's code; the card has no
        // separate command for it here.
        command = wsc_->ChangeAuthCode(Reference(type), transport, transportLength, code, codeLength, false,
                                       &triesLeft);
        Wsc::CoreLogResult(command, "Wsc::ChangeAuthCode(init)");
        StoreLastError(command);
    }
    result = PinCommandResult(command);
    if (result != OK)
        return result;
    // Reached only after the card has accepted the code, so a failed set-up leaves flags and
    // records as they were. On eSign cards the try counter is then recorded as full, and a failure
    // to write either record becomes the result of the call.
    info.flags |= kFlagBit[type];
    result = initPinInfo(type, 1, 0);
    if (result == OK && IsEsign())
        result = updatePinInfo(type, info.authCodeMaxTries[type]);
    return result;
}

// Brings the minimum stored on a Starcos 3.5 eSign card up to the one in force. With a stored 5
// and an effective 6, a 6 is written; once they are equal nothing more is written. The minimum is
// never lowered.
void StarcosCard::RaiseCardMinPinLength()
{
    // The write's own log lines tell its outcome; the PIN stays set either way.
    if (cardType_ == CardTypeStarcos35eSIGN && cardInfo_.minPinLength < cardInfo_.effectiveMinPinLength)
        updatePinPolicy(1, static_cast<uint8_t>(cardInfo_.effectiveMinPinLength));
}

// Gives every eSign reference the same new PIN. The card is marked pending, the references are set
// one by one, and the PIN is reported as initialised only when all have succeeded. An error in
// between leaves the mark standing, so the next call continues from there.
int32_t StarcosCard::InitAuthCodeEsign(const uint8_t* code, uint32_t codeLength)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::InitAuthCodeEsign(-)", ClassName());
    CardInfo& info = cardInfo_;
    const bool pinPad = pair_ != nullptr && pair_->NeedsIngenicoPinPad(1, kOpSetUp);
    int32_t result = CheckEsignCard();
    if (result == OK && !pinPad) {
        result = CheckCodeLength(1, code, codeLength, true);
        if (result == OK)
            result = CheckPinPolicy(1, code, codeLength);
    }
    if (result == OK && info.authCodeInitialized[1] == 1)
        result = ERR_OPERATION_NOT_ALLOWED;
    if (result == OK && pinPad) {
        int32_t triesLeft = -1;
        result = PinCommandResult(PinPadExchange(1, kOpSetUp, &triesLeft));
    } else if (result == OK) {
        // A mark found here was left by an earlier run. It is not written again, but it switches
        // on the test in the loop that skips finished references.
        const bool resuming = info.pinOperationPending[1] != 0;
        if (!resuming)
            result = updatePinOperationStatus(1, 1, 0);
        if (result == OK)
            result = SelectDfPath(ProfileFileSystem::EsignDirectoryPath(), 0);
        uint32_t transportLength = 0;
        const uint8_t* transport = TransportCode(&transportLength);
        // Suppose a run stopped after reference 1 of three. The next call logs in to 1 with the
        // new code and skips it, while 4 and 5 refuse that code and are set from the transport
        // code. This recognition works only if the caller gives the same new code again.
        for (int i = 0; i < EsignReferenceCount() && result == OK; ++i) {
            const uint32_t type = kEsignTypes[i];
            // A reference that takes the new code was set up by the run
            // that was cut short.
            if (resuming && Login(type, code, codeLength, true, 2, false) == OK)
                continue;
            int32_t triesLeft = -1;
            const int32_t command = wsc_->ChangeAuthCode(Reference(type), transport, transportLength, code,
                                                         codeLength, false, &triesLeft);
            Wsc::CoreLogResult(command, "Wsc::ChangeAuthCode(init)");
            StoreLastError(command);
            result = PinCommandResult(command);
            // No keypad is involved on this path, so "cancelled by the user" would mislead the
            // caller and is turned into a plain card failure.
            if (result == 2)
                result = ERR_SCARD_FCE_FAILED;
        }
    }
    if (result == OK) {
        info.flags |= kFlagBit[1];
        // The cached state is settled first, then the records on the card. The pending mark on the
        // card is cleared only after the PIN record has been written, so an interruption before
        // that still counts as unfinished.
        info.authCodeInitialized[1] = 1;
        info.pinOperationPending[1] = 0;
        for (int i = 0; i < EsignReferenceCount(); ++i)
            updatePinInfo(kEsignTypes[i], info.authCodeMaxTries[1]);
        result = initPinInfo(1, 1, 0);
        // The keypad path wrote no mark, so there is none to clear. In updatePinOperationStatus
        // the first number is the operation, here 1 for set-up; the second is 1 to mark it pending
        // and 2 to mark it done.
        if (result == OK && !pinPad)
            result = updatePinOperationStatus(1, 2, 0);
        // Policy bit 0x02 asks for the date of the last PIN change to be kept. Its outcome does
        // not alter the result, since the PIN is already in place.
        if (result == OK && cardType_ == CardTypeStarcos37 && (info.pinPolicy[1].flags & 0x02))
            updateLastPinChange(0);
    }
    if (result == OK)
        RaiseCardMinPinLength();
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::InitAuthCodeEsign() => %d", ClassName(),
                   result);
    return result;
}

// ---------------------------------------------------------------------------
// Changing

int32_t StarcosCard::ChangeAuthCode(uint32_t type, const uint8_t* oldCode, uint32_t oldLength,
                                    const uint8_t* newCode, uint32_t newLength)
{
    // The eSign PIN must be changed under all its references together; every other code has a
    // single reference and is handled by type.
    if (IsEsign() && type == 1)
        return ChangeAuthCodeEsign(oldCode, oldLength, newCode, newLength);
    CoreLogInfo(GetCoreLogTarget(), "%s::ChangeAuthCode(%d, -, -)", ClassName(), static_cast<int>(type));
    const int32_t result = ChangeAuthCodeByType(type, oldCode, oldLength, newCode, newLength);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ChangeAuthCode() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::ChangeAuthCodeByType(uint32_t type, const uint8_t* oldCode, uint32_t oldLength,
                                          const uint8_t* newCode, uint32_t newLength)
{
    int32_t result = CheckOpenWithCardInfo();
    if (result == OK)
        result = CheckUserCodeType(type);
    if (result != OK)
        return result;
    CardInfo& info = cardInfo_;
    const bool pinPad = pair_ != nullptr && pair_->NeedsIngenicoPinPad(type, kOpChange);
    if (!pinPad) {
        result = CheckChangeCodes(type, oldCode, oldLength, newCode, newLength);
        if (result != OK)
            return result;
    }
    // A code that still has its transport value goes through InitAuthCode, not through a change.
    if (info.authCodeInitialized[type] != 1)
        return ERR_CARD_AUTH_CODE_NOT_INITIALIZED;
    result = SelectDirectoryOfCode(type);
    if (result != OK)
        return result;
    int32_t triesLeft = -1;
    int32_t command = 0;
    if (pinPad) {
        command = PinPadExchange(type, kOpChange, &triesLeft);
    } else {
        // On eSign cards the old code is verified first, and a wrong one ends the call before the
        // change command is sent. Other cards verify it within the change command itself.
        if (IsEsign()) {
            result = Login(type, oldCode, oldLength, true, 0, false);
            if (result != OK)
                return result;
        }
        command = wsc_->ChangeAuthCode(Reference(type), oldCode, oldLength, newCode, newLength, false, &triesLeft);
        Wsc::CoreLogResult(command, "Wsc::ChangeAuthCode()");
        StoreLastError(command);
    }
    // The recorded counter follows the card's answer. Success refills it, with a write only if it
    // was not full or the code was blocked. A wrong code stores the reported tries: 2 is stored as
    // 2, while the unknown value -1 is stored as 0. Other errors say nothing about tries and leave
    // the record alone.
    const uint8_t maxTries = info.authCodeMaxTries[type];
    if (command == 0) {
        if (info.authCodeTriesLeft[type] != maxTries || info.authCodeBlocked[type])
            updatePinInfo(type, maxTries);
    } else if (command == SCARD_W_WRONG_CHV) {
        updatePinInfo(type, static_cast<uint8_t>(triesLeft >= 0 ? triesLeft : 0));
    } else if (command == SCARD_W_CHV_BLOCKED) {
        if (info.authCodeTriesLeft[type] != 0 || !info.authCodeBlocked[type])
            updatePinInfo(type, 0);
    }
    return PinCommandResult(command);
}

// Changes the PIN under each eSign reference so that all end up with the same code. The policy and
// history are checked before the pending mark is written, so a refused PIN leaves the card
// untouched. A run that stopped half-way is completed by calling again with the same old and new
// codes.
int32_t StarcosCard::ChangeAuthCodeEsign(const uint8_t* oldCode, uint32_t oldLength, const uint8_t* newCode,
                                         uint32_t newLength)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ChangeAuthCodeEsign(-, -)", ClassName());
    CardInfo& info = cardInfo_;
    const bool is37 = cardType_ == CardTypeStarcos37;
    const PinPolicy& policy = info.pinPolicy[1];
    const bool keepsHistory = is37 && (policy.flags & 0x04) && policy.historyLength > 1;
    const bool pinPad = pair_ != nullptr && pair_->NeedsIngenicoPinPad(1, kOpChange);
    int32_t result = CheckEsignCard();
    if (result == OK && !pinPad)
        result = CheckChangeCodes(1, oldCode, oldLength, newCode, newLength);
    if (result == OK && info.authCodeInitialized[1] != 1)
        result = ERR_CARD_AUTH_CODE_NOT_INITIALIZED;

    if (result == OK && pinPad) {
        int32_t triesLeft = -1;
        const int32_t command = PinPadExchange(1, kOpChange, &triesLeft);
        // One keypad command stands for all references. On success they are all recorded with full
        // tries; on failure the state is read back from the card instead of being inferred from
        // the single result.
        if (command != 0) {
            RereadEsignPinState();
        } else {
            for (int i = 0; i < EsignReferenceCount(); ++i)
                updatePinInfo(kEsignTypes[i], info.authCodeMaxTries[1]);
            info.pinOperationPending[2] = 0;
        }
        result = PinCommandResult(command);
    } else if (result == OK) {
        bool oldVerified = false;
        // Policy bit 0x04 forbids reusing earlier PINs. With a historyLength of 1, the direct
        // comparison with the old code is enough. With a longer one the stored hashes are searched
        // as well, because they hold the PINs before the current one.
        if (is37 && (policy.flags & 0x04)) {
            if (oldLength == newLength && std::memcmp(oldCode, newCode, newLength) == 0) {
                CoreLogError(GetCoreLogTarget(), "%s", kSameAsEarlierPin);
                result = ERR_PIN_POLICY_VIOLATED;
            }
            if (result == OK && policy.historyLength > 1) {
                // The history is read from the card once and then kept, so later changes skip this
                // login.
                if (!pinHistoryRead_) {
                    // Reading the history needs the PIN; a change cut short
                    // may already have set the new one.
                    result = Login(1, oldCode, oldLength, true, 2, false);
                    // Remembers that the old code has just been proven, which spares the loop
                    // below a second login with it. Success with the new code does not count, as
                    // the old one may still be needed for the remaining references.
                    oldVerified = result == OK;
                    if (result != OK && info.pinOperationPending[2])
                        result = Login(1, newCode, newLength, true, 2, false);
                    if (result == OK)
                        result = ReadPinHistory(0);
                }
                if (result == OK) {
                    // The history holds SHA-1 hashes, not PINs, so the new code is hashed the same
                    // way. Lengths are compared first, so that the byte comparison stays within
                    // both values.
                    HashSha1 hash(newCode, newLength);
                    const uint8_t* value = hash.GetValue();
                    for (const PinHistoryEntry& entry : pinHistory_) {
                        if (entry.length == hash.GetLength() && std::memcmp(entry.value, value, entry.length) == 0) {
                            CoreLogError(GetCoreLogTarget(), "%s", kSameAsEarlierPin);
                            result = ERR_PIN_POLICY_VIOLATED;
                            break;
                        }
                    }
                }
            }
        }
        // Fewest tries first, so that a wrong old code costs the weakest
        // reference nothing more than the others.
        uint32_t order[3] = {1, 4, 5};
        const int count = EsignReferenceCount();
        // With 3, 1 and 3 tries left for references 1, 4 and 5, the order becomes 4, 1, 5. The
        // sort is stable, so equal counters keep the order 1, 4, 5.
        std::stable_sort(order, order + count, [&info](uint32_t a, uint32_t b) {
            return info.esignRefTriesLeft[EsignIndex(a)] < info.esignRefTriesLeft[EsignIndex(b)];
        });
        // Tells a mark left by an earlier run from one written by this call. Only the latter may
        // be withdrawn after a failure, because an old mark means that some references may already
        // carry the new code.
        const bool resuming = info.pinOperationPending[2] != 0;
        bool markedHere = false;
        if (result == OK && !resuming) {
            result = updatePinOperationStatus(2, 1, 0);
            markedHere = result == OK;
        }
        if (result == OK)
            result = SelectDfPath(ProfileFileSystem::EsignDirectoryPath(), 0);
        bool anyChanged = false;
        for (int i = 0; i < count && result == OK; ++i) {
            const uint32_t type = order[i];
            // A failed probe with the new code uses up a try. A reference with one try left is
            // therefore not probed but goes straight to the old code, as the probe could block it.
            if (resuming && info.esignRefTriesLeft[EsignIndex(type)] > 1 &&
                Login(type, newCode, newLength, true, 2, false) == OK) {
                anyChanged = true;
                continue;
            }
            // The old code is verified separately at most once per call, on the first reference
            // that needs changing. The later ones get it as part of their change command. A wrong
            // code stops the loop at once, so the remaining references lose no tries.
            if (!oldVerified) {
                result = Login(type, oldCode, oldLength, true, 2, false);
                if (result != OK)
                    break;
                oldVerified = true;
            }
            int32_t triesLeft = -1;
            const int32_t command =
                wsc_->ChangeAuthCode(Reference(type), oldCode, oldLength, newCode, newLength, false, &triesLeft);
            Wsc::CoreLogResult(command, "Wsc::ChangeAuthCode()");
            StoreLastError(command);
            // Each reference is recorded as soon as the card has answered, so the counters stay
            // right even if the next command fails.
            if (command == 0) {
                updatePinInfo(type, info.authCodeMaxTries[1]);
                anyChanged = true;
            } else if (command == SCARD_W_WRONG_CHV) {
                updatePinInfo(type, static_cast<uint8_t>(triesLeft >= 0 ? triesLeft : 0));
                result = ERR_CARD_AUTH_CODE_INVALID;
            } else if (command == SCARD_W_CHV_BLOCKED) {
                updatePinInfo(type, 0);
                result = ERR_CARD_AUTH_CODE_BLOCKED;
            } else {
                result = ERR_SCARD_FCE_FAILED;
            }
        }
        // The mark is cleared when all references are done, or when this call set it and changed
        // nothing. If the old PIN is wrong at the first reference, the mark goes. If the card is
        // pulled after one of three was changed, it stays and the next call resumes.
        if (result == OK)
            result = updatePinOperationStatus(2, 2, 0);
        else if (markedHere && !anyChanged)
            updatePinOperationStatus(2, 2, 0);
        // The PIN that has just been replaced enters the history. After a change from A to B the
        // history gains the hash of A, while B itself is caught by the direct comparison at the
        // next change.
        if (result == OK && keepsHistory) {
            PinHistoryEntry entry;
            HashSha1 hash(oldCode, oldLength);
            entry.length = hash.GetLength();
            std::memcpy(entry.value, hash.GetValue(), entry.length);
            AppendPINHistoryRecord(entry);
        }
    }
    // Applies to keypad and host entry alike. The date is kept if policy bit 0x02 asks for it; the
    // audit record is written for every successful change on Starcos 3.7. Neither can turn the
    // finished change into a failure.
    if (result == OK && is37) {
        if (policy.flags & 0x02)
            updateLastPinChange(0);
        AppendAuditLogRecord(AuditLog::CreatePinChangeRecord(FormatTimestamp(true)));
    }
    if (result == OK)
        RaiseCardMinPinLength();
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ChangeAuthCodeEsign() => %d", ClassName(),
                   result);
    return result;
}

// ---------------------------------------------------------------------------
// Unblocking and resetting

int32_t StarcosCard::UnblockAuthCode(uint32_t type, const uint8_t* puk, uint32_t pukLength, const uint8_t* code,
                                     uint32_t codeLength, bool onlyIfBlocked)
{
    // The eSign PIN has to be unblocked under each of its references, with a mark in case of
    // interruption. PIN 2, and the PIN of other cards, need one reset.
    if (IsEsign() && type == 1)
        return UnblockAuthCodeEsign(puk, pukLength, code, codeLength, onlyIfBlocked);
    CoreLogInfo(GetCoreLogTarget(), "%s::UnblockAuthCode(%d, -, -, %d)", ClassName(), static_cast<int>(type),
                onlyIfBlocked ? 1 : 0);
    const int32_t result = UnblockAuthCodeByType(type, puk, pukLength, code, codeLength, onlyIfBlocked);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::UnblockAuthCode() => %d", ClassName(),
                   result);
    return result;
}

int32_t StarcosCard::UnblockAuthCodeByType(uint32_t type, const uint8_t* puk, uint32_t pukLength,
                                           const uint8_t* code, uint32_t codeLength, bool onlyIfBlocked)
{
    int32_t result = CheckOpenWithCardInfo();
    if (result == OK)
        result = CheckUserCodeType(type);
    if (result != OK)
        return result;
    CardInfo& info = cardInfo_;
    const bool pinPad = pair_ != nullptr && pair_->NeedsIngenicoPinPad(type, kOpUnblock);
    if (!pinPad) {
        result = CheckCodeLength(type, code, codeLength, true);
        if (result == OK && (puk == nullptr || pukLength == 0))
            result = ERR_INVALID_PARAMETER;
        // On Starcos 3.7 the card info gives limits for the PUK. For other cards it is enough that
        // one was given, and the card decides about the rest.
        if (result == OK && cardType_ == CardTypeStarcos37)
            result = CheckCodeLength(2, puk, pukLength, false);
        if (result == OK)
            result = CheckPinPolicy(type, code, codeLength);
        if (result == OK)
            result = CheckPinPolicy(2, puk, pukLength);
        if (result != OK)
            return result;
    }
    // On eSign cards the PUK itself must have been set up too, as it is what authorises the reset.
    if (info.authCodeInitialized[type] != 1 || (IsEsign() && info.authCodeInitialized[2] != 1))
        return ERR_CARD_AUTH_CODE_NOT_INITIALIZED;
    if (onlyIfBlocked && !info.authCodeBlocked[type])
        return ERR_OPERATION_NOT_ALLOWED;
    // Without eSign the PUK is verified on its own, ahead of the reset. On eSign cards it travels
    // inside the reset command, so there is no login here.
    if (!IsEsign() && !pinPad) {
        result = Login(2, puk, pukLength, true, 0, false);
        if (result != OK)
            return result;
    }
    result = SelectDirectoryOfCode(type);
    if (result != OK)
        return result;
    int32_t triesLeft = -1;
    int32_t command = 0;
    if (pinPad) {
        command = PinPadExchange(type, kOpUnblock, &triesLeft);
    } else if (!IsEsign()) {
        // The PUK is verified above; the reset itself takes the transport code.
        uint32_t transportLength = 0;
        const uint8_t* transport = TransportCode(&transportLength);
        command = wsc_->ResetAuthCode(0, Reference(type), code, codeLength, 1, transport, transportLength, false,
                                      &triesLeft);
        Wsc::CoreLogResult(command, "Wsc::ResetAuthCode()");
        StoreLastError(command);
    } else {
        command = wsc_->ResetAuthCode(0, Reference(type), code, codeLength, 0, puk, pukLength, false, &triesLeft);
        Wsc::CoreLogResult(command, "Wsc::ResetAuthCode()");
        StoreLastError(command);
    }
    // Records are rewritten only where they differ from a full counter. On eSign cards the
    // accepted PUK refills its own counter too, hence the second check for type 2.
    if (command == 0) {
        if (info.authCodeTriesLeft[type] != info.authCodeMaxTries[type] || info.authCodeBlocked[type])
            updatePinInfo(type, info.authCodeMaxTries[type]);
        if (IsEsign() && (info.authCodeTriesLeft[2] != info.authCodeMaxTries[2] || info.authCodeBlocked[2]))
            updatePinInfo(2, info.authCodeMaxTries[2]);
        return OK;
    }
    // Here the secret the card judged was the PUK, so the tries it reports belong to type 2 and
    // not to the code being unblocked. An unknown count of -1 is recorded as 0.
    if (command == SCARD_W_WRONG_CHV && IsEsign())
        updatePinInfo(2, static_cast<uint8_t>(triesLeft >= 0 ? triesLeft : 0));
    if (command == SCARD_W_CHV_BLOCKED && IsEsign() && !info.authCodeBlocked[2])
        updatePinInfo(2, 0);
    if (command == ERROR_ACCESS_DENIED && !IsEsign())
        return ERR_CARD_ACCESS_DENIED;
    return PinCommandResult(command);
}

// Resets the try counter of the PIN under every eSign reference, using the PUK. The PIN keeps its
// value. The given code is used solely to recognise references that an interrupted run had already
// finished.
int32_t StarcosCard::UnblockAuthCodeEsign(const uint8_t* puk, uint32_t pukLength, const uint8_t* code,
                                          uint32_t codeLength, bool onlyIfBlocked)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::UnblockAuthCodeEsign(-, -, %d)", ClassName(), onlyIfBlocked ? 1 : 0);
    CardInfo& info = cardInfo_;
    const bool pinPad = pair_ != nullptr && pair_->NeedsIngenicoPinPad(1, kOpUnblock);
    int32_t result = CheckEsignCard();
    if (result == OK && !pinPad) {
        if (cardType_ == CardTypeStarcos37) {
            result = CheckCodeLength(2, puk, pukLength, false);
            if (result == OK)
                result = CheckPinPolicy(2, puk, pukLength);
        } else {
            result = CheckCodeLength(2, puk, pukLength, false);
            if (result == OK)
                result = CheckCodeLength(1, code, codeLength, false);
        }
    }
    if (result == OK) {
        if (info.authCodeInitialized[1] != 1 || info.authCodeInitialized[2] != 1)
            result = ERR_CARD_AUTH_CODE_NOT_INITIALIZED;
        else if (onlyIfBlocked && !info.authCodeBlocked[1])
            result = ERR_OPERATION_NOT_ALLOWED;
        // A refusal for lack of set-up or of a block still refreshes the combined PIN state, so
        // the caller can read the current one afterwards.
        if (result != OK)
            CombineEsignPinState();
    }
    // The zeros for a failed check are not used, since both branches below demand OK.
    const uint8_t maxTries = result == OK ? info.authCodeMaxTries[1] : 0;
    const uint8_t maxPukTries = result == OK ? info.authCodeMaxTries[2] : 0;
    if (result == OK && pinPad) {
        int32_t triesLeft = -1;
        const int32_t command = PinPadExchange(1, kOpUnblock, &triesLeft);
        // As in the change, one keypad result covers all references: success fills every counter
        // including the PUK's, failure sends the state back to the card for rereading.
        if (command != 0) {
            RereadEsignPinState();
        } else {
            for (int i = 0; i < EsignReferenceCount(); ++i)
                updatePinInfo(kEsignTypes[i], maxTries);
            updatePinInfo(2, maxPukTries);
            info.pinOperationPending[3] = 0;
        }
        result = PinCommandResult(command);
    } else if (result == OK) {
        const bool resuming = info.pinOperationPending[3] != 0;
        bool markedHere = false;
        bool anyDone = false;
        if (!resuming) {
            result = updatePinOperationStatus(3, 1, 0);
            markedHere = result == OK;
        }
        if (result == OK)
            result = SelectDfPath(ProfileFileSystem::EsignDirectoryPath(), 0);
        for (int i = 0; i < EsignReferenceCount() && result == OK; ++i) {
            const uint32_t type = kEsignTypes[i];
            // The probe needs a code and at least one try. Unlike in the change, even the last try
            // may be spent, because the reset that follows a failed probe restores the counter if
            // the PUK is right.
            if (resuming && code != nullptr && codeLength != 0 && info.esignRefTriesLeft[EsignIndex(type)] > 0 &&
                Login(type, code, codeLength, true, 2, false) == OK) {
                anyDone = true;
                continue;
            }
            int32_t triesLeft = -1;
            // Mode 1 with no new code restores the tries without replacing the PIN. The PUK is
            // sent again for each reference.
            const int32_t command =
                wsc_->ResetAuthCode(1, Reference(type), nullptr, 0, 0, puk, pukLength, false, &triesLeft);
            Wsc::CoreLogResult(command, "Wsc::ResetAuthCode()");
            StoreLastError(command);
            if (command == 0) {
                anyDone = true;
                updatePinInfo(type, maxTries);
                if (info.authCodeTriesLeft[2] != maxPukTries || info.authCodeBlocked[2])
                    updatePinInfo(2, maxPukTries);
            } else if (command == SCARD_W_WRONG_CHV) {
                updatePinInfo(2, static_cast<uint8_t>(triesLeft >= 0 ? triesLeft : 0));
                result = ERR_CARD_AUTH_CODE_INVALID;
            } else if (command == SCARD_W_CHV_BLOCKED) {
                if (!info.authCodeBlocked[2])
                    updatePinInfo(2, 0);
                result = ERR_CARD_AUTH_CODE_BLOCKED;
            } else {
                result = ERR_SCARD_FCE_FAILED;
            }
        }
        // A wrong PUK that reset nothing leaves the PIN as usable as before.
        if (result == OK)
            result = updatePinOperationStatus(3, 2, 0);
        else if (markedHere && !anyDone)
            updatePinOperationStatus(3, 2, 0);
        // Runs after success and failure, because some references may have been reset before an
        // error, and the state shown for the PIN is drawn from all of them.
        CombineEsignPinState();
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::UnblockAuthCodeEsign() => %d", ClassName(),
                   result);
    return result;
}

// Unblocks a code whether or not it is blocked. Starcos 3.0 needs the code blocked first, so there
// the order is: check the PUK, block the code, then unblock it. Other supported cards go straight
// to UnblockAuthCode.
int32_t StarcosCard::ResetAuthCode(uint32_t type, const uint8_t* puk, uint32_t pukLength, const uint8_t* newCode,
                                   uint32_t newLength)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ResetAuthCode(%d, -, -)", ClassName(), static_cast<int>(type));
    CardInfo& info = cardInfo_;
    int32_t result = CheckOpenWithCardInfo();
    if (result == OK && cardType_ == CardTypeStarcos37) {
        CoreLogError(GetCoreLogTarget(), "ResetAuthCode is not supported on Starcos 3.7 cards.");
        result = ERR_NOT_SUPPORTED;
    }
    if (result == OK)
        result = CheckUserCodeType(type);
    if (result == OK && info.authCodeInitialized[type] != 1)
        result = ERR_CARD_AUTH_CODE_NOT_INITIALIZED;
    // Outside eSign, a missing new code means a return to the transport code; the call also fills
    // in newLength, so both arguments change together and the checks below see the substitute.
    if (result == OK && !IsEsign() && (newCode == nullptr || newLength == 0))
        newCode = TransportCode(&newLength);
    if (result == OK && cardType_ == CardTypeStarcos30) {
        const bool pinPad = pair_ != nullptr && pair_->NeedsIngenicoPinPad(type, kOpUnblock);
        // The PIN is blocked only once the PUK and the new code are known to
        // be good, so that a wrong PUK leaves it usable.
        if (!pinPad) {
            result = CheckCodeLength(type, newCode, newLength, true);
            if (result == OK && (puk == nullptr || pukLength == 0))
                result = ERR_INVALID_PARAMETER;
            if (result == OK)
                result = Login(2, puk, pukLength, true, 0, false);
        } else {
            result = VerifyPukOnKeypad();
        }
        // An already blocked code needs no wrong entries. The unblock below runs with
        // onlyIfBlocked set and refuses a code whose block is not recorded.
        if (result == OK && !info.authCodeBlocked[type])
            result = blockAuthCode(type);
        if (result == OK)
            result = UnblockAuthCode(type, puk, pukLength, newCode, newLength, true);
    } else if (result == OK) {
        result = UnblockAuthCode(type, puk, pukLength, newCode, newLength, false);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ResetAuthCode() => %d", ClassName(), result);
    return result;
}

// The PUK typed on the reader's keypad, verified before anything is
// blocked; the card's answer updates the PUK state.
int32_t StarcosCard::VerifyPukOnKeypad()
{
    int32_t triesLeft = -1;
    bool pinPadUsed = false;
    const int32_t verify = VerifyWithPinPad(2, Reference(2), &triesLeft, &pinPadUsed);
    StoreLastError(verify);
    // The PUK record changes only if the card reported a count: 9 is stored as 9, while -1 leaves
    // the record as it was. A reported block is stored as 0 tries.
    if (verify == SCARD_W_WRONG_CHV && triesLeft >= 0)
        updatePinInfo(2, static_cast<uint8_t>(triesLeft));
    else if (verify == SCARD_W_CHV_BLOCKED)
        updatePinInfo(2, 0);
    return PinCommandResult(verify);
}

// Uses up the tries of a code by presenting a wrong one until the card reports it blocked. That
// answer is the goal and is returned as OK; every other ending, including running out of rounds,
// is ERR_OPERATION_FAILED.
int32_t StarcosCard::blockAuthCode(uint32_t type)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::blockAuthCode(%d)", ClassName(), static_cast<int>(type));
    // Sized without the terminating zero, so that just the digits are presented.
    uint8_t dummy[sizeof(kBlockingCode) - 1];
    std::memcpy(dummy, kBlockingCode, sizeof(dummy));
    int32_t result = Login(type, dummy, sizeof(dummy), true, 0, false);
    if (result == OK) {
        // If the fixed code happens to be the real one, its first digit moves on by one, from 3 to
        // 4 here, and the altered code is certain to be wrong. The modulo would turn a 9 into 0
        // and keep it a digit.
        dummy[0] = static_cast<uint8_t>('0' + (dummy[0] - '0' + 1) % 10);
        result = Login(type, dummy, sizeof(dummy), true, 0, false);
    }
    for (int i = 0; i < kMaxBlockingTries && result == ERR_CARD_AUTH_CODE_INVALID; ++i)
        result = Login(type, dummy, sizeof(dummy), true, 0, false);
    result = result == ERR_CARD_AUTH_CODE_BLOCKED ? OK : ERR_OPERATION_FAILED;
    CoreLogAtLevel(GetCoreLogTarget(), 4, "%s::blockAuthCode() => %d", ClassName(), result);
    return result;
}

// ---------------------------------------------------------------------------
// Deactivating

int32_t StarcosCard::DeactivateAuthCode(uint32_t type)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::DeactivateAuthCode(%d)", ClassName(), static_cast<int>(type));
    int32_t result = CheckOpenWithCardInfo();
    if (result == OK)
        result = CheckUserCodeType(type);
    // A PIN or PIN 2 that was never set up needs no deactivation, so the call returns OK for it.
    if (result == OK && cardInfo_.authCodeInitialized[type] == 1) {
        // No card command takes the code out of use: clearing only the
        // set-up mark would report a deactivation while the code still
        // opens the card. Refused, and the mark stays as it is.
        CoreLogError(GetCoreLogTarget(), "%s::DeactivateAuthCode() : the code stays active on the card", ClassName());
        result = ERR_NOT_SUPPORTED;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeactivateAuthCode() => %d", ClassName(),
                   result);
    return result;
}

} // namespace Core
} // namespace Tarnel
