// The records of the Starcos 3.7 audit log: key-pair generation and
// deletion, personal-certificate import and deletion, and eSign PIN change,
// with their 13-byte card format and the parser of records read back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnel {
namespace Core {
namespace AuditLog {

class AuditLogRecord {
public:
    virtual ~AuditLogRecord();
    // The record as one TLV element; throws TarnelCoreException.
    virtual std::vector<uint8_t> ToBytes() const = 0;
    // DDMMYYYYhhmmss local time; empty in an InvalidRecord.
    const std::string& GetTimestamp() const { return timestamp_; }

protected:
    explicit AuditLogRecord(std::string timestamp);

private:
    std::string timestamp_;
};

// Stands for every record that could not be understood; never written.
class InvalidRecord : public AuditLogRecord {
public:
    InvalidRecord();
    // Throws TarnelCoreException 110.
    std::vector<uint8_t> ToBytes() const override;
};

class KeyOrCertRelatedRecord : public AuditLogRecord {
public:
    // kind || 0B || objectId16 || setId16 || 7 bytes of packed time.
    std::vector<uint8_t> ToBytes() const override;
    uint8_t GetKind() const { return kind_; }
    uint16_t GetObjectId16() const { return objectId16_; }
    uint16_t GetSetId16() const { return setId16_; }

protected:
    KeyOrCertRelatedRecord(uint8_t kind, uint16_t objectId16, uint16_t setId16, std::string timestamp);

private:
    uint8_t kind_;
    uint16_t objectId16_;
    uint16_t setId16_;
};

class KeyGenerationRecord : public KeyOrCertRelatedRecord {
public:
    // kind = 0x10 | flagBit0 (0 or 1) | flagBit1 (0 or 2).
    KeyGenerationRecord(uint8_t flagBit0, uint8_t flagBit1, uint16_t objectId16, uint16_t setId16, std::string timestamp);
};

class KeyDeletionRecord : public KeyOrCertRelatedRecord {
public:
    KeyDeletionRecord(uint16_t objectId16, uint16_t setId16, std::string timestamp);
};

class PersonalCertImportRecord : public KeyOrCertRelatedRecord {
public:
    PersonalCertImportRecord(uint16_t objectId16, uint16_t setId16, std::string timestamp);
};

class PersonalCertDeletionRecord : public KeyOrCertRelatedRecord {
public:
    PersonalCertDeletionRecord(uint16_t objectId16, uint16_t setId16, std::string timestamp);
};

class PinChangeRecord : public AuditLogRecord {
public:
    explicit PinChangeRecord(std::string timestamp);
    // 50 07 and 7 bytes of packed time (9 bytes; the card pads to 13).
    std::vector<uint8_t> ToBytes() const override;
};

// Factories: a new record, or null when memory runs out.
std::unique_ptr<AuditLogRecord> CreateKeyGenerationRecord(uint8_t flagBit0, uint8_t flagBit1, uint16_t objectId16,
                                                          uint16_t setId16, const std::string& timestamp);
std::unique_ptr<AuditLogRecord> CreateKeyDeletionRecord(uint16_t objectId16, uint16_t setId16, const std::string& timestamp);
std::unique_ptr<AuditLogRecord> CreatePersonalCertImportRecord(uint16_t objectId16, uint16_t setId16,
                                                               const std::string& timestamp);
std::unique_ptr<AuditLogRecord> CreatePersonalCertDeletionRecord(uint16_t objectId16, uint16_t setId16,
                                                                 const std::string& timestamp);
std::unique_ptr<AuditLogRecord> CreatePinChangeRecord(const std::string& timestamp);
std::unique_ptr<AuditLogRecord> CreateInvalidRecord();

// A record read from the card; unknown or damaged input gives an
// InvalidRecord. Never throws (null only when memory runs out).
std::unique_ptr<AuditLogRecord> ParseAuditLogRecord(const uint8_t* data, uint32_t length);

} // namespace AuditLog
} // namespace Core
} // namespace Tarnel
