/*
 * Builds audit log entries, encodes them as the bytes kept on the card and parses such bytes back
 * into objects. Each entry is a tag whose high four bits give the kind, a length, and a value that
 * ends in a packed time. The Create functions all go through Make and return null when memory runs
 * out. The time is checked on encoding, not on creation, so a record with a bad timestamp can
 * exist until its ToBytes throws.
 */
#include "core/AuditLogRecord.h"

#include <new>

#include "common/CoreExceptions.h"
#include "core/CoreLog.h"
#include "core/DataObjectBytes.h"
#include "core/TlvElement.h"

namespace Tarnel {
namespace Core {
namespace AuditLog {

namespace {

constexpr size_t kTimestampDigits = 14;
// Tag and length take 2 bytes, the two ids 2 each and the time 7, together 13.
constexpr uint32_t kRecordLength = 13;
// Tag, length and the 7 time bytes, with no ids; this is also the shortest input the parser
// accepts.
constexpr uint32_t kPinChangeLength = 9;

// The 7 bytes of packed time; a text that is not 14 characters would give a
// record of the wrong size on the card.
std::vector<uint8_t> PackedTime(const std::string& timestamp)
{
    if (timestamp.size() != kTimestampDigits)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"AuditLogRecord : timestamp is not 14 digits");
    return PackBcdDigits(timestamp);
}

// Memory can run out in two ways: the nothrow new returns null by itself, while copying the
// timestamp throws and is turned into null here.
template <typename T, typename... Args>
std::unique_ptr<AuditLogRecord> Make(Args&&... args)
{
    try {
        return std::unique_ptr<AuditLogRecord>(new (std::nothrow) T(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
        return nullptr; // the text copy
    }
}

} // namespace

AuditLogRecord::AuditLogRecord(std::string timestamp) : timestamp_(std::move(timestamp)) {}

AuditLogRecord::~AuditLogRecord() = default;

// Stands for bytes that could not be parsed. It has no time and cannot be encoded, so ToBytes
// throws.
InvalidRecord::InvalidRecord() : AuditLogRecord(std::string()) {}

std::vector<uint8_t> InvalidRecord::ToBytes() const
{
    throw TarnelCoreException(TarnelCoreException::NotSupported);
}

KeyOrCertRelatedRecord::KeyOrCertRelatedRecord(uint8_t kind, uint16_t objectId16, uint16_t setId16, std::string timestamp)
    : AuditLogRecord(std::move(timestamp)), kind_(kind), objectId16_(objectId16), setId16_(setId16)
{
}

// Object 0x0102 in set 0x0304 with kind 0x20 gives 20 0B 01 02 03 04 and then the 7 time bytes.
// ParseAuditLogRecord reads the fields at these offsets.
std::vector<uint8_t> KeyOrCertRelatedRecord::ToBytes() const
{
    std::vector<uint8_t> value = EncodeUInt16BigEndian(objectId16_);
    const std::vector<uint8_t> setId = EncodeUInt16BigEndian(setId16_);
    const std::vector<uint8_t> time = PackedTime(GetTimestamp());
    value.insert(value.end(), setId.begin(), setId.end());
    value.insert(value.end(), time.begin(), time.end());
    return TlvElement(kind_, std::move(value)).Encode();
}

// The second flag is masked with 0x02, so it has to be passed as 2, as the parser does; a 1 would
// be lost. Flags 1 and 2 give the tag 0x13.
KeyGenerationRecord::KeyGenerationRecord(uint8_t flagBit0, uint8_t flagBit1, uint16_t objectId16, uint16_t setId16,
                                         std::string timestamp)
    : KeyOrCertRelatedRecord(static_cast<uint8_t>(0x10 | (flagBit0 & 0x01) | (flagBit1 & 0x02)), objectId16, setId16,
                             std::move(timestamp))
{
}

KeyDeletionRecord::KeyDeletionRecord(uint16_t objectId16, uint16_t setId16, std::string timestamp)
    : KeyOrCertRelatedRecord(0x20, objectId16, setId16, std::move(timestamp))
{
}

PersonalCertImportRecord::PersonalCertImportRecord(uint16_t objectId16, uint16_t setId16, std::string timestamp)
    : KeyOrCertRelatedRecord(0x30, objectId16, setId16, std::move(timestamp))
{
}

PersonalCertDeletionRecord::PersonalCertDeletionRecord(uint16_t objectId16, uint16_t setId16, std::string timestamp)
    : KeyOrCertRelatedRecord(0x40, objectId16, setId16, std::move(timestamp))
{
}

PinChangeRecord::PinChangeRecord(std::string timestamp) : AuditLogRecord(std::move(timestamp)) {}

std::vector<uint8_t> PinChangeRecord::ToBytes() const
{
    return TlvElement(0x50, PackedTime(GetTimestamp())).Encode();
}

std::unique_ptr<AuditLogRecord> CreateKeyGenerationRecord(uint8_t flagBit0, uint8_t flagBit1, uint16_t objectId16,
                                                          uint16_t setId16, const std::string& timestamp)
{
    return Make<KeyGenerationRecord>(flagBit0, flagBit1, objectId16, setId16, timestamp);
}

std::unique_ptr<AuditLogRecord> CreateKeyDeletionRecord(uint16_t objectId16, uint16_t setId16, const std::string& timestamp)
{
    return Make<KeyDeletionRecord>(objectId16, setId16, timestamp);
}

std::unique_ptr<AuditLogRecord> CreatePersonalCertImportRecord(uint16_t objectId16, uint16_t setId16,
                                                               const std::string& timestamp)
{
    return Make<PersonalCertImportRecord>(objectId16, setId16, timestamp);
}

std::unique_ptr<AuditLogRecord> CreatePersonalCertDeletionRecord(uint16_t objectId16, uint16_t setId16,
                                                                 const std::string& timestamp)
{
    return Make<PersonalCertDeletionRecord>(objectId16, setId16, timestamp);
}

std::unique_ptr<AuditLogRecord> CreatePinChangeRecord(const std::string& timestamp)
{
    return Make<PinChangeRecord>(timestamp);
}

std::unique_ptr<AuditLogRecord> CreateInvalidRecord()
{
    return Make<InvalidRecord>();
}

// Unreadable input gives an InvalidRecord and lack of memory gives null, so a caller has to tell
// the two apart.
std::unique_ptr<AuditLogRecord> ParseAuditLogRecord(const uint8_t* data, uint32_t length)
{
    // From here on at least 9 bytes are present, which covers the length byte and a whole PIN
    // change entry.
    if (data == nullptr || length < kPinChangeLength)
        return CreateInvalidRecord();
    // The low bits are flags: tag 0x13 is kind 0x10 with both set. For the other kinds they are
    // ignored and not kept.
    const uint8_t kind = data[0] & 0xF0;
    try {
        switch (kind) {
        case 0x10:
        case 0x20:
        case 0x30:
        case 0x40: {
            // 0x0B is the 11 value bytes of ids and time. Input beyond the 13 bytes of the entry
            // is ignored.
            if (data[1] != 0x0B || length < kRecordLength)
                return CreateInvalidRecord();
            const uint16_t objectId = static_cast<uint16_t>(data[2] << 8 | data[3]);
            const uint16_t setId = static_cast<uint16_t>(data[4] << 8 | data[5]);
            // Seven bytes from offset 6 end at offset 12, the last byte of the entry.
            const std::string time = BcdToDigits(data + 6, 7);
            if (kind == 0x10)
                return CreateKeyGenerationRecord(data[0] & 0x01, data[0] & 0x02, objectId, setId, time);
            if (kind == 0x20)
                return CreateKeyDeletionRecord(objectId, setId, time);
            if (kind == 0x30)
                return CreatePersonalCertImportRecord(objectId, setId, time);
            return CreatePersonalCertDeletionRecord(objectId, setId, time);
        }
        case 0x50:
            if (data[1] != 0x07)
                return CreateInvalidRecord();
            return CreatePinChangeRecord(BcdToDigits(data + 2, 7));
        default:
            return CreateInvalidRecord();
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace AuditLog
} // namespace Core
} // namespace Tarnel
