// PIN state on the card (PIN information, PIN operation status, PIN policy,
// last PIN change) and the logins of the four profiles. Codes are never
// logged: entry lines show a dash in their place.
#include <ctime>
#include <cstring>

#include "common/CoreResult.h"
#include "core/ConfigCore.h"
#include "core/CoreLog.h"
#include "core/PinStateRecords.h"
#include "core/ProfileFileSystem.h"
#include "core/Reader.h"
#include "core/ReaderCardPair.h"
#include "core/ReaderType.h"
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
// Keeps cardInfo_ in step with the PIN state on the card and runs the logins against it. The read
// methods clear a read flag, fill cardInfo_ and set the flag again on success. The update methods
// write the card before the cached field, except that eSign tries counters are changed in
// cardInfo_ alone. Login checks the cached state, has the card verify the code and passes the new
// count to updatePinInfo. On eSign profiles one PIN has up to three references with separate
// counters, so Login may call itself to bring the others in line.
constexpr int32_t kPinRecordBuffer = 64;
// One day in ticks of 100 nanoseconds: 86400 seconds times 10000000.
constexpr int64_t kTicksPerDay = 864000000000LL;

// Types 1, 4 and 5 are handled as references of one PIN: in Login they share the initialized flag
// and the maximum number of tries at index 1.
bool IsEsignPinType(uint32_t type)
{
    return type == 1 || type == 4 || type == 5;
}
} // namespace

// Types 1, 4 and 5 give 0, 1 and 2. Other types also end at 2, so the caller has to check the type
// first.
int StarcosCard::EsignIndex(uint32_t type)
{
    return type == 1 ? 0 : type == 4 ? 1 : 2;
}

// The result is 0 for a type that the profile does not have.
uint8_t StarcosCard::Reference(uint32_t type) const
{
    if (!IsEsign())
        return type >= 1 && type <= 3 ? static_cast<uint8_t>(type) : 0;
    // In ISO 7816-4 the top bit marks a reference that is local to the current directory. 0x81,
    // 0x83 and 0x86 therefore need their directory selected first, while 0x06 and 0x07 are global.
    switch (type) {
    case 1:
        return 0x06;
    case 2:
        return 0x07;
    case 3:
        return 0x83;
    case 4:
        return 0x81;
    case 5:
        return cardType_ == CardTypeStarcos35eSIGN ? 0x86 : 0;
    default:
        return 0;
    }
}

// Writes to whichever file the caller has selected. Three bytes are sent, so ByteRecord must
// supply that many; the number serves both as record address and as input for the content.
int32_t StarcosCard::UpdateByteRecord(uint8_t number, uint8_t value)
{
    const std::vector<uint8_t> record = PinStateRecords::ByteRecord(number, value);
    return CardCommandResult(wsc_->UpdateRecord(number, record.data(), 3), "Wsc::UpdateRecord()");
}

// Reads from the file the caller has selected. If the read fails, value is not touched.
int32_t StarcosCard::ReadPinFileByte(uint8_t number, uint8_t* value)
{
    uint8_t record[kPinRecordBuffer];
    int32_t length = sizeof(record);
    int32_t result = ReadRecordChecked(number, record, &length);
    if (result == OK)
        result = PinStateRecords::ValueByte(record, static_cast<size_t>(length), value);
    return result;
}

// A Verify without a code asks for the counter and does not use up a try.
int32_t StarcosCard::QueryTries(uint8_t reference, uint8_t maxTries, uint8_t* tries)
{
    int32_t triesLeft = -1;
    const int32_t result = wsc_->Verify(reference, nullptr, 0, &triesLeft);
    StoreLastError(result);
    // A blocked code is a valid answer here, not an error: it simply means that 0 tries are left.
    if (result == SCARD_W_CHV_BLOCKED) {
        *tries = 0;
        return OK;
    }
    if (result != 0) {
        Wsc::CoreLogResult(result, "Wsc::Verify()");
        return ERR_SCARD_FCE_FAILED;
    }
    // No count in the answer: the code is verified in this session, and the
    // verification left the counter at its maximum.
    *tries = triesLeft >= 0 ? static_cast<uint8_t>(triesLeft) : maxTries;
    return OK;
}

// The PUK counter is taken from a record of the password file instead of a Verify query. The
// record number is 2 on 3.7 and 18 on the other eSign profiles.
int32_t StarcosCard::ReadPukState()
{
    int32_t result = SelectPath(ProfileFileSystem::PasswordFilePath(), 0);
    if (result != OK)
        return result;
    uint8_t record[kPinRecordBuffer];
    int32_t length = sizeof(record);
    const int32_t read = wsc_->ReadRecord(cardType_ == CardTypeStarcos37 ? 2 : 18, 0x00, record, &length);
    StoreLastError(read);
    if (read != 0) {
        Wsc::CoreLogResult(read, "Wsc::ReadRecord()");
        return ERR_SCARD_FCE_FAILED;
    }
    uint8_t tries = 0;
    bool deactivated = false;
    result = PinStateRecords::ParsePukState(record, static_cast<size_t>(length), &tries, &deactivated);
    // Nothing goes into cardInfo_ before the record has been parsed, so damaged data leaves the
    // cached PUK state as it was.
    if (result != OK) {
        CoreLogError(GetCoreLogTarget(),
                     "%s::readCardPinInfo() : TarnelCoreException caught (Error number: %d, Error description: %ls, "
                     "Error message: %ls)",
                     ClassName(), ERR_CARD_DATA_INVALID, L"ERR_CARD_DATA_INVALID", L"PUK record");
        return ERR_CARD_DATA_INVALID;
    }
    // A deactivated PUK is only logged. The method still stores the count and returns OK.
    if (deactivated)
        CoreLogError(GetCoreLogTarget(),
                     "%s::readCardPinInfo() : PUK reference data not usable: \xE2\x80\x93 The password is deactivated",
                     ClassName());
    cardInfo_.authCodeTriesLeft[2] = tries;
    cardInfo_.authCodeBlocked[2] = tries == 0 ? 1 : 0;
    return OK;
}

int32_t StarcosCard::readCardPinInfo()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::readCardPinInfo()", ClassName());
    // Cleared first: after a failure halfway some fields are already new, and the flag then says
    // that the state as a whole was not read.
    pinInfoRead_ = false;
    CardInfo& info = cardInfo_;
    int32_t result = IsOpen() ? SelectPath(GetFileIdTable().pinInformationPath, 0) : ERR_CARD_NOT_OPEN;
    if (!IsEsign()) {
        // Nine one-byte records form three groups of three: initialized flags, blocked flags and
        // tries. Record 8, for example, is the tries count of type 2, because 8 - 6 = 2.
        for (uint8_t number = 1; number <= 9 && result == OK; ++number) {
            uint8_t value = 0;
            result = ReadPinFileByte(number, &value);
            if (result != OK)
                break;
            if (number <= 3)
                info.authCodeInitialized[number] = value;
            else if (number <= 6)
                info.authCodeBlocked[number - 3] = value;
            else
                info.authCodeTriesLeft[number - 6] = value;
        }
        // The card's own counter outranks the file. Types that are not initialized are skipped,
        // since there is no code to ask about.
        for (uint32_t type = 1; type <= 3 && result == OK; ++type) {
            if (info.authCodeInitialized[type] != 1)
                continue;
            uint8_t count = 0;
            result = QueryTries(static_cast<uint8_t>(type), info.authCodeMaxTries[type], &count);
            if (result != OK)
                break;
            // If the file says 3 tries and the card answers 2, both records of this type are
            // rewritten. The second half also catches a blocked flag that contradicts the count,
            // such as 1 with two tries left.
            if (count != info.authCodeTriesLeft[type] || (info.authCodeBlocked[type] == 1) != (count == 0))
                result = updatePinInfo(type, count, 2);
        }
    } else {
        // The first four records hold the initialized flags. The fifth is read on 3.7 only and
        // holds the time of the last PIN change instead of a flag byte.
        const uint8_t records = cardType_ == CardTypeStarcos37 ? 5 : 4;
        for (uint8_t number = 1; number <= records && result == OK; ++number) {
            if (number == 5) {
                uint8_t record[kPinRecordBuffer];
                int32_t length = sizeof(record);
                result = ReadRecordChecked(number, record, &length);
                if (result == OK)
                    result = PinStateRecords::ParseLastPinChange(record, static_cast<size_t>(length),
                                                                 info.lastPinChange);
                break;
            }
            result = ReadPinFileByte(number, &info.authCodeInitialized[number]);
        }
        uint8_t count = 0;
        if (result == OK && info.authCodeInitialized[1] == 1) {
            result = QueryTries(0x06, info.authCodeMaxTries[1], &count);
            if (result == OK) {
                info.esignRefTriesLeft[0] = count;
                info.esignRefBlocked[0] = count == 0 ? 1 : 0;
            }
        }
        // Asked before the selection moves: 0x83 is local to a directory, and both ReadPukState
        // and the eSign part below select something else.
        if (result == OK && info.authCodeInitialized[3] == 1) {
            result = QueryTries(0x83, info.authCodeMaxTries[3], &count);
            if (result == OK) {
                info.authCodeTriesLeft[3] = count;
                info.authCodeBlocked[3] = count == 0 ? 1 : 0;
            }
        }
        if (result == OK && info.authCodeInitialized[2] == 1)
            result = ReadPukState();
        if (result == OK && info.authCodeInitialized[1] == 1) {
            // 0x81 and 0x86 are local to the eSign directory, so it has to be current for these
            // queries. Their counts go to indexes 1 and 2, next to reference 0x06 at index 0.
            result = SelectDfPath(ProfileFileSystem::EsignDirectoryPath(), 0);
            const uint8_t references[2] = {0x81, 0x86};
            const int count2 = cardType_ == CardTypeStarcos35eSIGN ? 2 : 1;
            for (int i = 0; i < count2 && result == OK; ++i) {
                result = QueryTries(references[i], info.authCodeMaxTries[1], &count);
                if (result == OK) {
                    info.esignRefTriesLeft[i + 1] = count;
                    info.esignRefBlocked[i + 1] = count == 0 ? 1 : 0;
                }
            }
        }
    }
    if (result == OK)
        pinInfoRead_ = true;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::readCardPinInfo() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::initPinInfo(uint32_t type, uint8_t value, int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::initPinInfo(%d, %d, %d)", ClassName(), static_cast<int>(type), value, mode);
    int32_t result = type >= 1 && type <= 3 ? OK : ERR_INVALID_PARAMETER;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    if (result == OK)
        result = SelectPath(GetFileIdTable().pinInformationPath, mode);
    if (result == OK) {
        // The type is also the record number. The cached flag follows only after the card has
        // accepted the write.
        result = UpdateByteRecord(static_cast<uint8_t>(type), value);
        if (result == OK)
            cardInfo_.authCodeInitialized[type] = value;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::initPinInfo() => %d", ClassName(), result);
    return result;
}

// Stores a new tries count and the blocked flag that follows from it. On eSign profiles only
// cardInfo_ changes and mode is not used; the other profiles also keep both values in the PIN
// information file.
int32_t StarcosCard::updatePinInfo(uint32_t type, uint8_t tries, int mode)
{
    CardInfo& info = cardInfo_;
    int32_t result = OK;
    if (IsEsign()) {
        CoreLogInfo(GetCoreLogTarget(), "%s::updatePinInfo(%d, %d)", ClassName(), static_cast<int>(type), tries);
        const uint8_t blocked = tries == 0 ? 1 : 0;
        switch (type) {
        case 2:
        case 3:
            info.authCodeTriesLeft[type] = tries;
            info.authCodeBlocked[type] = blocked;
            break;
        case 1:
        case 4:
        case 5:
            // Reference() has an entry for type 5 on 3.5 eSIGN only. On the other eSign profiles
            // the type is refused before a counter is touched.
            if (type == 5 && cardType_ != CardTypeStarcos35eSIGN) {
                result = ERR_INVALID_PARAMETER;
                break;
            }
            info.esignRefTriesLeft[EsignIndex(type)] = tries;
            info.esignRefBlocked[EsignIndex(type)] = blocked;
            // The state of the PIN as a whole depends on its references, so it is worked out again
            // after a change to one of them.
            CombineEsignPinState();
            break;
        default:
            result = ERR_INVALID_PARAMETER;
        }
    } else {
        CoreLogInfo(GetCoreLogTarget(), "%s::updatePinInfo(%d, %d, %d)", ClassName(), static_cast<int>(type), tries,
                    mode);
        result = type >= 1 && type <= 3 ? SelectPath(GetFileIdTable().pinInformationPath, mode) : ERR_INVALID_PARAMETER;
        const uint8_t values[2] = {tries, static_cast<uint8_t>(tries == 0 ? 1 : 0)};
        // Example: type 2 with 0 tries left writes 0 to record 8 and then 1 to record 5, matching
        // the record groups in readCardPinInfo.
        const uint8_t numbers[2] = {static_cast<uint8_t>(6 + type), static_cast<uint8_t>(3 + type)};
        // Each cached field follows its own record. If the second write fails, the cache holds the
        // new count and the old blocked flag, just like the card, and the next readCardPinInfo can
        // find and repair the difference. For a refused type the loop does not run.
        for (int i = 0; i < 2 && result == OK; ++i) {
            result = UpdateByteRecord(numbers[i], values[i]);
            if (result == OK && i == 0)
                info.authCodeTriesLeft[type] = tries;
            else if (result == OK)
                info.authCodeBlocked[type] = values[1];
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::updatePinInfo() => %d", ClassName(), result);
    return result;
}

void StarcosCard::CombineEsignPinState()
{
    PinStateRecords::CombineEsignPinState(&cardInfo_, EsignReferenceCount());
}

int32_t StarcosCard::readCardPinOperationStatus()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::readCardPinOperationStatus()", ClassName());
    pinOperationStatusRead_ = false;
    int32_t result = IsOpen() ? SelectPath(ProfileFileSystem::PinOperationStatusPath(), 0) : ERR_CARD_NOT_OPEN;
    // Record n goes to pinOperationPending[n]. Index 2 is the one that makes Login refuse the
    // eSign PIN references.
    for (uint8_t number = 1; number <= 3 && result == OK; ++number)
        result = ReadPinFileByte(number, &cardInfo_.pinOperationPending[number]);
    if (result == OK)
        pinOperationStatusRead_ = true;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::readCardPinOperationStatus() => %d",
                   ClassName(), result);
    return result;
}

int32_t StarcosCard::updatePinOperationStatus(uint32_t item, uint32_t state, int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::updatePinOperationStatus(%d, %d, %d)", ClassName(), static_cast<int>(item),
                static_cast<int>(state), mode);
    int32_t result = IsEsign() && item >= 1 && item <= 3 && (state == 1 || state == 2) ? OK : ERR_INVALID_PARAMETER;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    if (result == OK)
        result = SelectPath(ProfileFileSystem::PinOperationStatusPath(), mode);
    if (result == OK) {
        // State 1 sets the pending mark and state 2 clears it. Other states were refused above, so
        // a stray value cannot clear the mark by accident.
        const uint8_t value = state == 1 ? 1 : 0;
        result = UpdateByteRecord(static_cast<uint8_t>(item), value);
        if (result == OK)
            cardInfo_.pinOperationPending[item] = value;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::updatePinOperationStatus() => %d",
                   ClassName(), result);
    return result;
}

int32_t StarcosCard::readCardPinPolicy()
{
    if (!IsEsign())
        return Card::readCardPinPolicy();
    CoreLogInfo(GetCoreLogTarget(), "%s::readCardPinPolicy()", ClassName());
    pinPolicyRead_ = false;
    int32_t result = IsOpen() ? SelectPath(ProfileFileSystem::PinPolicyPath(cardType_), 0) : ERR_CARD_NOT_OPEN;
    if (cardType_ == CardTypeStarcos35eSIGN) {
        // On this profile a missing file is a normal answer. pinPolicyRead_ true with
        // pinPolicyValid 0 means that the card was asked and has no policy, and updatePinPolicy
        // then creates the file. Other select errors remain failures.
        if (result == ERR_PATH_FILE_NOT_FOUND || result == ERR_PATH_DIR_NOT_FOUND) {
            // A card without a policy.
            cardInfo_.pinPolicyValid = 0;
            pinPolicyRead_ = true;
            result = OK;
        } else if (result == OK) {
            // The policy consists of two minimum lengths here, one byte per record. The other
            // eSign profiles have fuller records, which ParsePolicy takes apart.
            cardInfo_.pinPolicyValid = 1;
            result = ReadPinFileByte(1, &cardInfo_.pinPolicy[1].minLength);
            if (result == OK)
                result = ReadPinFileByte(2, &cardInfo_.pinPolicy[2].minLength);
            if (result == OK)
                pinPolicyRead_ = true;
        }
    } else {
        for (uint8_t item = 1; item <= 2 && result == OK; ++item) {
            uint8_t record[kPinRecordBuffer];
            int32_t length = sizeof(record);
            result = ReadRecordChecked(item, record, &length);
            if (result == OK)
                result = PinStateRecords::ParsePolicy(record, static_cast<size_t>(length), item,
                                                      &cardInfo_.pinPolicy[item]);
        }
        // The policy counts as valid only when both records were read and parsed; a failure at
        // either one leaves pinPolicyRead_ false.
        if (result == OK) {
            cardInfo_.pinPolicyValid = 1;
            pinPolicyRead_ = true;
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::readCardPinPolicy() => %d", ClassName(),
                   result);
    return result;
}

int32_t StarcosCard::updatePinPolicy(uint32_t item, uint8_t value)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::updatePinPolicy(%d, %d)", ClassName(), static_cast<int>(item), value);
    // Only 3.5 eSIGN lets the policy be changed through this method, and the item is both record
    // number and index into pinPolicy.
    int32_t result = cardType_ == CardTypeStarcos35eSIGN && (item == 1 || item == 2) ? OK : ERR_INVALID_PARAMETER;
    int mode = 0;
    if (result == OK && !cardInfo_.pinPolicyValid) {
        // The card has no policy file yet: create it with two empty records.
        result = SelectDfPath({0x3F00, 0x3F50, 0x3F20}, 0);
        if (result == OK) {
            static const uint8_t fcp[] = {0x62, 0x17, 0x82, 0x05, 0x04, 0x41, 0x00, 0x03, 0x02, 0x83, 0x02, 0x56, 0xB0,
                                          0x85, 0x02, 0x00, 0x06, 0x8A, 0x01, 0x05, 0xA1, 0x03, 0x8B, 0x01, 0x01};
            int32_t command = wsc_->CreateFile(0x00, fcp, sizeof(fcp));
            StoreLastError(command);
            if (command != 0) {
                Wsc::CoreLogResult(command, "Wsc::CreateFile()");
            } else {
                // The appends rely on the new file being the current one. The loop ends at the
                // first failure, and command then still holds the code that is translated below.
                for (uint8_t number = 1; number <= 2 && command == 0; ++number) {
                    const std::vector<uint8_t> record = PinStateRecords::ByteRecord(number, 0);
                    command = wsc_->AppendRecord(record.data(), 3);
                    StoreLastError(command);
                    Wsc::CoreLogResult(command, "Wsc::AppendRecord(EF_PINPolicy)");
                }
            }
            if (command != 0)
                result = command == ERROR_NOT_ENOUGH_MEMORY ? ERR_CARD_NO_MEMORY : ERR_SCARD_FCE_FAILED;
        }
        if (result == OK) {
            // The cache now matches the two zero records just written. This is set before the
            // update below, so if that fails, the next call does not try to create the file a
            // second time.
            cardInfo_.pinPolicyValid = 1;
            cardInfo_.pinPolicy[1].minLength = cardInfo_.pinPolicy[2].minLength = 0;
            mode = 2;
        }
    }
    if (result == OK)
        result = SelectPath(ProfileFileSystem::PinPolicyPath(cardType_), mode);
    if (result == OK) {
        result = UpdateByteRecord(static_cast<uint8_t>(item), value);
        if (result == OK)
            cardInfo_.pinPolicy[item].minLength = value;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::updatePinPolicy() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::updateLastPinChange(int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::updateLastPinChange(%d)", ClassName(), mode);
    int32_t result = cardType_ == CardTypeStarcos37 ? OK : ERR_NOT_SUPPORTED;
    // Taken once, so that the card and the cache get the same text.
    const std::string now = FormatTimestamp(false);
    if (result == OK)
        result = Authenticate();
    if (result == OK)
        result = SelectPath(GetFileIdTable().pinInformationPath, mode);
    if (result == OK) {
        const std::vector<uint8_t> record = PinStateRecords::LastPinChangeRecord(now);
        result = CardCommandResult(wsc_->UpdateRecord(5, record.data(), static_cast<uint32_t>(record.size())),
                                   "Wsc::UpdateRecord()");
        if (result == OK) {
            // Cleared first, so that a text shorter than 14 characters leaves no digits of the old
            // date behind. At most 14 characters are copied, the number that CheckPinExpiry reads.
            std::memset(cardInfo_.lastPinChange, 0, sizeof(cardInfo_.lastPinChange));
            std::memcpy(cardInfo_.lastPinChange, now.data(), now.size() < 14 ? now.size() : 14);
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::updateLastPinChange() => %d", ClassName(),
                   result);
    return result;
}

// ---------------------------------------------------------------------------
// Logins

int32_t StarcosCard::Authenticate()
{
    // The other profiles have nothing to authenticate and get OK, so a caller need not ask for the
    // profile first.
    if (cardType_ != CardTypeStarcos37)
        return OK;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    // A channel without secure messaging gives an error instead of being passed over, so that 3.7
    // operations do not go on without a session.
    auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get());
    return CardCommandResult(secure != nullptr ? secure->Authenticate() : SCARD_E_UNSUPPORTED_FEATURE,
                             "Wsc::Authenticate()");
}

// A verified code stays in force on the card until it is reset, so logging out means reopening the
// connection. A card that is not open counts as logged out.
int32_t StarcosCard::Logout()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::Logout()", ClassName());
    int32_t result = OK;
    if (IsOpen()) {
        const int32_t reopen = wsc_->ReOpen();
        Wsc::CoreLogResult(reopen, "Wsc::ReOpen()");
        // The reset ended the card's side of a secure-messaging session.
        if (auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get()))
            secure->DropSession();
        if (reopen != 0)
            result = ERR_SCARD_FCE_FAILED;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::Logout() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::CheckPinExpiry(uint32_t type)
{
    // Expiry applies to types 1 and 4 on 3.7; every other combination passes.
    if (cardType_ != CardTypeStarcos37 || (type != 1 && type != 4))
        return OK;
    const PinPolicy& policy = cardInfo_.pinPolicy[1];
    // Without bit 0x02 in the policy flags the PIN does not expire, whatever validityDays says.
    if (!(policy.flags & 0x02))
        return OK;
    int64_t changed = 0;
    char text[15];
    std::memcpy(text, cardInfo_.lastPinChange, sizeof(text));
    // The terminator is set by hand, so that the parser gets a closed string even if the cached
    // field is filled to the end.
    text[14] = '\0';
    // A date that cannot be read counts as a change long ago.
    if (!PinStateRecords::LastPinChangeTicks(text, &changed))
        changed = 0;
    // Seconds become ticks of 100 nanoseconds, the unit of kTicksPerDay. LastPinChangeTicks must
    // count in the same unit and from the same starting point.
    const int64_t now = static_cast<int64_t>(std::time(nullptr)) * 10000000LL;
    // A validity of 90 days adds 77760000000000 ticks to the time of the change. The comparison is
    // strict, so the PIN is still valid at exactly that moment.
    return now > changed + static_cast<int64_t>(policy.validityDays) * kTicksPerDay ? ERR_PIN_EXPIRED : OK;
}

// Finds the eSign reference with the fewest tries left. The comparison is strict, so a tie keeps
// the earlier one: counts 3, 1, 1 give type 4 with count 1.
uint32_t StarcosCard::WeakestEsignPinRef(uint8_t* count)
{
    const uint32_t types[3] = {1, 4, 5};
    uint32_t weakest = 1;
    uint8_t least = cardInfo_.esignRefTriesLeft[0];
    for (int i = 1; i < EsignReferenceCount(); ++i) {
        if (cardInfo_.esignRefTriesLeft[i] < least) {
            least = cardInfo_.esignRefTriesLeft[i];
            weakest = types[i];
        }
    }
    if (count != nullptr)
        *count = least;
    return weakest;
}

// The code is typed on the reader and does not pass through this program. The result is the raw
// status of the command, which Login translates into ERR_ codes.
int32_t StarcosCard::VerifyWithPinPad(uint32_t type, uint8_t reference, int32_t* triesLeft, bool* pinPadUsed)
{
    *pinPadUsed = true;
    const uint32_t readerType = pair_ != nullptr ? pair_->GetReaderType() : ReaderTypeUnknown;
    Reader* reader = pair_ != nullptr ? pair_->GetReader() : nullptr;
    // The reader sends the verify command itself, so this side cannot wrap it in secure messaging.
    // The session is given up before the entry begins.
    if (auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get()); secure && cardType_ == CardTypeStarcos37)
        secure->DropSession();
    const int prompt = static_cast<int>(ReaderCardPair::SpePromptId(type, 0));
    int32_t result = 0;
    if (readerType == ReaderTypeScmSPRx32) {
        // Outside the eSign profiles the connection is reopened first on this reader type. If that
        // fails, the method returns before a prompt has been shown.
        if (!IsEsign()) {
            const int32_t reopen = wsc_->ReOpen();
            Wsc::CoreLogResult(reopen, "Wsc::ReOpen()");
            if (reopen != 0)
                return reopen;
        }
        // In each branch the prompt stays up while the reader waits for the entry. An exit between
        // show and hide would leave it on the screen.
        SPEDlgShow(prompt, 0, nullptr);
        result = wsc_->VerifyViaSpr532(reference, triesLeft);
        SPEDlgHide();
        Wsc::CoreLogResult(result, "Wsc::VerifyViaSpr532()");
    } else if (IsStandardPinPadReaderType(readerType)) {
        SPEDlgShow(prompt, 0, nullptr);
        result = wsc_->VerifySPE(reference, triesLeft);
        SPEDlgHide();
        Wsc::CoreLogResult(result, "Wsc::VerifySPE(StandardPINPadReader)");
    } else if (readerType == ReaderTypeIngenicoiHC600ClientSlot0) {
        SPEDlgShow(prompt, 103, nullptr);
        result = wsc_->VerifySPE(reference, triesLeft);
        SPEDlgHide();
        Wsc::CoreLogResult(result, "Wsc::VerifySPE(IngenicoiHC)");
    } else {
        // A reader of an unknown kind gives the same status as one that refuses the command, so
        // Login turns both into ERR_OPERATION_FAILED.
        CoreLogError(GetCoreLogTarget(), "SPE not supported [%s]", reader != nullptr ? reader->GetName() : "");
        return SCARD_E_UNSUPPORTED_FEATURE;
    }
    if (result == SCARD_E_UNSUPPORTED_FEATURE)
        CoreLogError(GetCoreLogTarget(), "SPE not supported [%s]", reader != nullptr ? reader->GetName() : "");
    return result;
}

int32_t StarcosCard::Login(uint32_t authCodeType, const uint8_t* code, uint32_t codeLength, uint32_t flag)
{
    // The flag asks for verify-first, where expiry is checked after the code. It has an effect on
    // 3.7 only.
    return Login(authCodeType, code, codeLength, false, 0, cardType_ == CardTypeStarcos37 && flag != 0);
}

// Carries out one login and, for an eSign PIN, the follow-up logins on its other references. The
// follow-ups set internal, which skips the PIN pad, the expiry check and any further follow-up, so
// the nesting is at most one level deep.
int32_t StarcosCard::Login(uint32_t type, const uint8_t* code, uint32_t codeLength, bool internal, int dfMode,
                           bool verifyFirst)
{
    Reader* reader = pair_ != nullptr ? pair_->GetReader() : nullptr;
    // The PUK is taken from the caller even if the reader has a PIN pad, and so is the code of an
    // internal login.
    const bool pinPad = !internal && reader != nullptr && reader->HasPinPad() && type != 2;
    if (pinPad)
        CoreLogInfo(GetCoreLogTarget(), "%s::Login(%d, SPE)", ClassName(), static_cast<int>(type));
    else
        CoreLogInfo(GetCoreLogTarget(), "%s::Login(%d, -, -)", ClassName(), static_cast<int>(type));
    CardInfo& info = cardInfo_;
    // The highest type a profile knows: 3 without eSign, 5 on 3.5 eSIGN and 4 on the other eSign
    // profiles.
    const uint32_t lastType = !IsEsign() ? 3 : cardType_ == CardTypeStarcos35eSIGN ? 5 : 4;
    const bool operatorReader = pair_ != nullptr && pair_->IsOperatorReader();
    int32_t result = CheckOpenWithCardInfo();
    if (result == OK && (type < 1 || type > lastType))
        result = ERR_INVALID_PARAMETER;

    const bool esignPin = IsEsign() && IsEsignPinType(type);
    uint8_t* triesOf = nullptr;
    uint8_t* blockedOf = nullptr;
    uint8_t maxTries = 0;
    // On an error the two pointers stay null, and later uses are reached only with result OK. An
    // eSign type gets its own counter but the maximum at index 1.
    if (result == OK) {
        if (esignPin) {
            triesOf = &info.esignRefTriesLeft[EsignIndex(type)];
            blockedOf = &info.esignRefBlocked[EsignIndex(type)];
            maxTries = info.authCodeMaxTries[1];
        } else {
            triesOf = &info.authCodeTriesLeft[type];
            blockedOf = &info.authCodeBlocked[type];
            maxTries = info.authCodeMaxTries[type];
        }
    }
    // Length and policy checks.
    if (result == OK && !pinPad) {
        // On an operator's reader the 3.7 card alone judges the code.
        if (cardType_ == CardTypeStarcos37 && operatorReader) {
            if (code == nullptr || codeLength == 0)
                result = ERR_INVALID_PARAMETER;
        } else {
            // The policy looks at the code only after its length has been accepted.
            result = CheckCodeLength(type, code, codeLength, false);
            if (result == OK)
                result = CheckPinPolicy(type, code, codeLength);
        }
    }
    if (result == OK) {
        const uint8_t initialized = info.authCodeInitialized[esignPin ? 1 : type];
        if (!IsEsign()) {
            // An internal login on 3.5 is let through even if the code is not yet marked as
            // initialized.
            if (initialized != 1 && !(cardType_ == CardTypeStarcos35 && internal))
                result = ERR_CARD_AUTH_CODE_NOT_INITIALIZED;
        } else if (!internal) {
            // Internal logins skip both tests: the outer call has already passed them, and the
            // combined blocked flag may have changed since then.
            if (initialized != 1)
                result = ERR_CARD_AUTH_CODE_NOT_INITIALIZED;
            else if (esignPin && info.authCodeBlocked[1])
                result = ERR_CARD_AUTH_CODE_BLOCKED;
        }
    }
    // Without verify-first an expired PIN is refused before the card sees the code, so no try is
    // used up.
    if (result == OK && cardType_ == CardTypeStarcos37 && !verifyFirst && !internal)
        result = CheckPinExpiry(type);
    uint32_t weakest = type;
    if (result == OK && esignPin && !internal) {
        // While this operation is pending, eSign PIN logins from outside are refused before the
        // code is sent.
        if (info.pinOperationPending[2]) {
            result = ERR_OPERATION_NOT_ALLOWED;
        } else {
            // Determined before the verify, because a wrong code changes the counts. If this type
            // is level with the weakest, it takes that role itself, so a tie does not cost a try
            // on a second reference.
            uint8_t weakestCount = 0;
            weakest = WeakestEsignPinRef(&weakestCount);
            if (weakestCount == *triesOf)
                weakest = type;
        }
    }
    // Types 3, 4 and 5 use local references and need their directory current. Types 1 and 2 are
    // global and select nothing, so dfMode has no effect for them.
    if (result == OK && IsEsign()) {
        if (type == 3)
            result = SelectDfPath(ProfileFileSystem::ApplicationDirectoryPath(), dfMode);
        else if (type == 4 || type == 5)
            result = SelectDfPath(ProfileFileSystem::EsignDirectoryPath(), dfMode);
    }
    if (result == OK) {
        int32_t triesLeft = -1;
        int32_t verify = 0;
        bool usedPinPad = false;
        const uint8_t reference = Reference(type);
        if (pinPad) {
            verify = VerifyWithPinPad(type, reference, &triesLeft, &usedPinPad);
        } else if (IsEsign() && type == 2) {
            // The PUK is checked by changing it to itself.
            verify = wsc_->ChangeAuthCode(reference, code, codeLength, code, codeLength, false, &triesLeft);
            Wsc::CoreLogResult(verify, "Wsc::ChangeAuthCode()");
        } else {
            if (cardType_ == CardTypeStarcos37 && operatorReader) {
                if (auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get()))
                    secure->DropSession();
            }
            verify = wsc_->Verify(reference, code, codeLength, &triesLeft);
            Wsc::CoreLogResult(verify, "Wsc::Verify()");
        }
        StoreLastError(verify);
        if (verify == 0) {
            // A correct code puts the card's counter back to its maximum. The stored state is
            // updated only if it differs, which saves two record writes on the profiles that keep
            // it in a file.
            if (*triesOf != maxTries || *blockedOf)
                updatePinInfo(type, maxTries);
            // A correct code also restores the other references by verifying it there. With a
            // maximum of 3 and counts 3, 2, 3, a login with type 1 goes on to type 4 alone. After
            // PIN pad entry this is not possible, because the code is not known here.
            if (esignPin && !internal && !pinPad) {
                const uint32_t others[3] = {1, 4, 5};
                for (int i = 0; i < EsignReferenceCount(); ++i) {
                    const uint32_t other = others[i];
                    if (other == type || info.esignRefTriesLeft[EsignIndex(other)] == maxTries)
                        continue;
                    const int mode = other == 1 ? 2 : type == 1 ? 0 : 2;
                    // The result is not used: the login that was asked for has succeeded, and
                    // trouble with another reference must not turn it into a failure.
                    Login(other, code, codeLength, true, mode, false);
                }
            }
        } else if (verify == SCARD_W_WRONG_CHV) {
            // An answer without a count is taken as 0 tries; the initial -1 would become 255 in a
            // byte.
            updatePinInfo(type, static_cast<uint8_t>(triesLeft >= 0 ? triesLeft : 0));
            // Counts 3, 2, 3 and a wrong code for type 1: type 1 falls to 2, then type 4, the
            // weakest, gets the same code and falls to 1. If the code is wrong there too, the
            // lowest count drops with each bad entry, whichever reference was asked for.
            if (esignPin && !internal && !pinPad && weakest != type)
                Login(weakest, code, codeLength, true, type == 1 ? 0 : 2, false);
            result = ERR_CARD_AUTH_CODE_INVALID;
        } else if (verify == SCARD_W_CHV_BLOCKED) {
            // Written only if the stored state does not already say blocked with 0 tries.
            if (*triesOf != 0 || *blockedOf != 1)
                updatePinInfo(type, 0);
            result = ERR_CARD_AUTH_CODE_BLOCKED;
        } else if (usedPinPad && verify == SCARD_E_TIMEOUT) {
            result = ERR_SPE_TIMEOUT_ELAPSED;
        } else if (usedPinPad && verify == SCARD_W_CANCELLED_BY_USER) {
            // An entry cancelled at the reader has a result of its own, so the caller can tell it
            // from a timeout or a wrong code.
            result = 2;
        } else if (usedPinPad && verify == SCARD_E_UNSUPPORTED_FEATURE) {
            result = ERR_OPERATION_FAILED;
        } else {
            result = ERR_SCARD_FCE_FAILED;
        }
    }
    // Verify-first: an expired PIN is reported as expired, after logging out.
    if (result == OK && cardType_ == CardTypeStarcos37 && verifyFirst && !internal &&
        CheckPinExpiry(type) == ERR_PIN_EXPIRED) {
        // The code was correct, so the card is logged in at this point. Without the logout the
        // caller would get an error while the card stayed unlocked.
        Logout();
        result = ERR_PIN_EXPIRED;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::Login() => %s", ClassName(),
                   CoreResultName(result));
    return result;
}

} // namespace Core
} // namespace Tarnel
