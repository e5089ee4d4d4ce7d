// The Starcos 3.7 audit log and PIN history: reading them into the card
// object and appending records, under secure messaging.
#include <algorithm>
#include <vector>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/CoreLog.h"
#include "core/PinStateRecords.h"
#include "core/ProfileFileSystem.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {
// Each appended audit record is brought to exactly this many bytes before it is sent.
constexpr size_t kAuditRecordLength = 13;
// The record number is passed to the card as one byte, so 255 is the last one the loop can ask
// for.
constexpr int kMaxRecords = 255;
} // namespace

// Reads upward from record 1 and hands each record to take with its number. The pass ends at the
// first number the card does not have, after 255, or at the first error from the card or from
// take, which is then returned. A file without records therefore gives OK and no call of take. The
// data lies in a buffer local to the loop, so take must copy or parse what it wants to keep.
int32_t StarcosCard::ReadLogRecords(
    const std::vector<uint32_t>& path, int mode,
    const std::function<int32_t(uint8_t number, const uint8_t* data, size_t length)>& take)
{
    int32_t result = SelectPath(path, mode);
    // The counter is an int on purpose: a uint8_t would wrap from 255 to 0 and the condition would
    // never become false.
    for (int number = 1; result == OK && number <= kMaxRecords; ++number) {
        uint8_t buffer[256];
        // Set anew for each record, because it goes in as the buffer size and comes back as the
        // record's length. Carried over, a short record would shrink the room offered to the next
        // one.
        int32_t length = sizeof(buffer);
        const int32_t read = wsc_->ReadRecord(static_cast<uint8_t>(number), 0x00, buffer, &length);
        if (read == ERROR_NOT_FOUND)
            break;
        result = CardCommandResult(read, "Wsc::ReadRecord()");
        if (result == OK)
            result = take(static_cast<uint8_t>(number), buffer, static_cast<size_t>(length));
    }
    return result;
}

int32_t StarcosCard::ReadAuditLog(int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ReadAuditLog(%d)", ClassName(), mode);
    int32_t result = cardType_ == CardTypeStarcos37 ? OK : ERR_NOT_SUPPORTED;
    if (result == OK && !IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK) {
        // Reached only after the checks, so a call refused for the card type or a closed card
        // leaves an earlier list as it was. A read that breaks off can leave part of the records
        // here, but then the flag stays false and AppendAuditLogRecord does not add to the list.
        auditLog_.clear();
        auditLogRead_ = false;
        result = ReadLogRecords(ProfileFileSystem::AuditLogPath(), mode,
                                [this](uint8_t, const uint8_t* data, size_t length) {
                                    // Damaged records become invalid records in their place.
                                    std::unique_ptr<AuditLog::AuditLogRecord> record =
                                        AuditLog::ParseAuditLogRecord(data, static_cast<uint32_t>(length));
                                    if (!record)
                                        return static_cast<int32_t>(ERR_NO_MEMORY);
                                    auditLog_.push_back(std::move(record));
                                    return static_cast<int32_t>(OK);
                                });
        auditLogRead_ = result == OK;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ReadAuditLog() => %d", ClassName(), result);
    return result;
}

// Takes ownership of the record whatever the outcome: it either moves into auditLog_ or is
// destroyed on return.
int32_t StarcosCard::AppendAuditLogRecord(std::unique_ptr<AuditLog::AuditLogRecord> record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::AppendAuditLogRecord()", ClassName());
    // The first failing check decides the result: a null record on another card type gives
    // ERR_NOT_SUPPORTED, not ERR_INVALID_PARAMETER.
    int32_t result = cardType_ != CardTypeStarcos37 ? ERR_NOT_SUPPORTED
                     : !record                      ? ERR_INVALID_PARAMETER
                     : !IsOpen()                    ? ERR_CARD_NOT_OPEN
                                                    : OK;
    if (result == OK)
        result = Authenticate();
    if (result == OK)
        result = SelectPath(ProfileFileSystem::AuditLogPath(), 0);
    std::vector<uint8_t> bytes;
    if (result == OK) {
        // The bytes are made before the append command, so a record that cannot be converted
        // leaves the file unchanged.
        try {
            bytes = record->ToBytes();
        } catch (const std::exception&) {
            result = ERR_INVALID_PARAMETER;
        }
    }
    if (result == OK) {
        // Pads with zeros or cuts at the end: 10 bytes gain three 0x00 bytes, while 15 bytes would
        // lose their last two.
        bytes.resize(kAuditRecordLength, 0x00);
        result = CardCommandResult(wsc_->AppendRecord(bytes.data(), static_cast<uint32_t>(bytes.size())),
                                   "Wsc::AppendRecord(EF_AuditLog)", true);
        if (result == OK && auditLogRead_)
            auditLog_.insert(auditLog_.begin(), std::move(record));
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::AppendAuditLogRecord() => %d", ClassName(),
                   result);
    return result;
}

// Example: card records 1, 2 and 3 become the list 3, 2, 1, and with a valid policy and a history
// length of 2 the list is cut to 3, 2.
int32_t StarcosCard::ReadPinHistory(int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ReadPinHistory(%d)", ClassName(), mode);
    int32_t result = cardType_ == CardTypeStarcos37 ? OK : ERR_NOT_SUPPORTED;
    if (result == OK && !IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK) {
        pinHistory_.clear();
        pinHistoryRead_ = false;
        result = ReadLogRecords(ProfileFileSystem::PinHistoryPath(), mode,
                                [this](uint8_t number, const uint8_t* data, size_t length) {
                                    PinHistoryEntry entry;
                                    const int32_t parsed =
                                        PinStateRecords::ParsePinHistory(data, length, number, &entry);
                                    // The card appends, so later records are newer: the list
                                    // keeps the newest first, as appending does.
                                    if (parsed == OK)
                                        pinHistory_.insert(pinHistory_.begin(), entry);
                                    // Unlike a damaged audit record, an entry that does not parse
                                    // ends the read with its error, and pinHistoryRead_ stays
                                    // false.
                                    return parsed;
                                });
        pinHistoryRead_ = result == OK;
    }
    // Only the configured number of the newest entries counts.
    if (result == OK && cardInfo_.pinPolicyValid && pinHistory_.size() > cardInfo_.pinPolicy[1].historyLength)
        pinHistory_.resize(cardInfo_.pinPolicy[1].historyLength);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ReadPinHistory() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::AppendPINHistoryRecord(const PinHistoryEntry& entry)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::AppendPINHistoryRecord()", ClassName());
    int32_t result = cardType_ != CardTypeStarcos37 ? ERR_NOT_SUPPORTED : !IsOpen() ? ERR_CARD_NOT_OPEN : OK;
    if (result == OK)
        result = Authenticate();
    if (result == OK)
        result = SelectPath(ProfileFileSystem::PinHistoryPath(), 0);
    if (result == OK) {
        const std::vector<uint8_t> record = PinStateRecords::PinHistoryRecord(entry);
        result = CardCommandResult(wsc_->AppendRecord(record.data(), static_cast<uint32_t>(record.size())),
                                   "Wsc::AppendRecord(EF_PINHistory)", true);
        // The list follows the card only if it was read completely before; otherwise the next
        // ReadPinHistory picks the new record up from the file.
        if (result == OK && pinHistoryRead_) {
            pinHistory_.insert(pinHistory_.begin(), entry);
            // The oldest entries are at the end.
            while (pinHistory_.size() > cardInfo_.pinPolicy[1].historyLength)
                pinHistory_.pop_back();
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::AppendPINHistoryRecord() => %d", ClassName(),
                   result);
    return result;
}

} // namespace Core
} // namespace Tarnel
