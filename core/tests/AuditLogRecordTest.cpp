// Audit-log records: their 13-byte card format and the parser of records
// read back, byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/CoreExceptions.h"
#include "core/AuditLogRecord.h"

using namespace Tarnel::Core;
using namespace Tarnel::Core::AuditLog;
using Bytes = std::vector<uint8_t>;

namespace {

// The same time in its two forms: 14 decimal digits as text, and 7 bytes with two digits each, the
// first digit in the high nibble. "16" becomes 0x16, not the number 16.
const std::string kTime = "16122026143005";
const Bytes kPackedTime = {0x16, 0x12, 0x20, 0x26, 0x14, 0x30, 0x05};

// Joins the leading bytes with an optional tail, so that each record reads as its header followed
// by the packed time.
Bytes Record(std::initializer_list<uint8_t> head, const Bytes& tail = {})
{
    Bytes bytes(head);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::unique_ptr<AuditLogRecord> Parse(const Bytes& bytes)
{
    return ParseAuditLogRecord(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace

TEST(AuditLogRecord, SerialisesEachKind)
{
    // A record is a kind byte, a length byte counting what follows, two 16-bit ids with the high
    // byte first, and the packed time. The length 0x0B is 4 id bytes plus 7 time bytes, 13 bytes
    // in all with the header. A PIN change has no ids, so its length is 7 and its size 9. The flag
    // arguments 1 and 2 turn the generation kind 0x10 into 0x13.
    const struct {
        const char* name;
        std::unique_ptr<AuditLogRecord> record;
        Bytes expected;
    } cases[] = {
        {"generation", CreateKeyGenerationRecord(0, 0, 0x0005, 0x0007, kTime),
         Record({0x10, 0x0B, 0x00, 0x05, 0x00, 0x07}, kPackedTime)},
        {"generation with flags", CreateKeyGenerationRecord(1, 2, 0xABCD, 0x1234, kTime),
         Record({0x13, 0x0B, 0xAB, 0xCD, 0x12, 0x34}, kPackedTime)},
        {"deletion", CreateKeyDeletionRecord(0x0102, 0x0304, kTime), Record({0x20, 0x0B, 0x01, 0x02, 0x03, 0x04}, kPackedTime)},
        {"cert import", CreatePersonalCertImportRecord(0x1F00, 0x0001, kTime),
         Record({0x30, 0x0B, 0x1F, 0x00, 0x00, 0x01}, kPackedTime)},
        {"cert deletion", CreatePersonalCertDeletionRecord(0xFFFF, 0x0000, kTime),
         Record({0x40, 0x0B, 0xFF, 0xFF, 0x00, 0x00}, kPackedTime)},
        {"pin change", CreatePinChangeRecord(kTime), Record({0x50, 0x07}, kPackedTime)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.record, nullptr);
        EXPECT_EQ(c.record->ToBytes(), c.expected);
        EXPECT_EQ(c.record->GetTimestamp(), kTime);
    }
    EXPECT_EQ(cases[1].record->ToBytes().size(), 13u);
    EXPECT_EQ(cases[5].record->ToBytes().size(), 9u);
}

TEST(AuditLogRecord, InvalidRecordsAreNeverWritten)
{
    // An invalid record is a real object with an empty timestamp, and only the attempt to
    // serialise it throws.
    auto invalid = CreateInvalidRecord();
    ASSERT_NE(invalid, nullptr);
    EXPECT_TRUE(invalid->GetTimestamp().empty());
    try {
        invalid->ToBytes();
        ADD_FAILURE() << "serialised";
    } catch (const TarnelCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 110);
        EXPECT_TRUE(e.GetErrorMessage().empty());
    }
    // A time text of the wrong size would give a record of the wrong size.
    EXPECT_THROW(CreateKeyDeletionRecord(1, 2, "1612202614300")->ToBytes(), TarnelCoreException);
    EXPECT_THROW(CreatePinChangeRecord("")->ToBytes(), TarnelCoreException);
}

TEST(AuditLogRecord, ParsesRecordsReadFromTheCard)
{
    const Bytes generation = Record({0x10, 0x0B, 0x00, 0x05, 0x00, 0x07}, kPackedTime);
    auto record = Parse(generation);
    // The parser returns the base type, so the concrete class is checked by a cast, which gives
    // null for a wrong kind.
    auto* keyGeneration = dynamic_cast<KeyGenerationRecord*>(record.get());
    ASSERT_NE(keyGeneration, nullptr);
    EXPECT_EQ(keyGeneration->GetKind(), 0x10);
    // The bytes 00 05 are read high byte first, giving 5; the reverse order would give 0x0500.
    EXPECT_EQ(keyGeneration->GetObjectId16(), 5);
    EXPECT_EQ(keyGeneration->GetSetId16(), 7);
    EXPECT_EQ(keyGeneration->GetTimestamp(), kTime);
    EXPECT_EQ(keyGeneration->ToBytes(), generation);

    // Flag bits 0 and 1 are kept, bits 2 and 3 dropped.
    record = Parse(Record({0x13, 0x0B, 0x00, 0x05, 0x00, 0x07}, kPackedTime));
    ASSERT_NE(dynamic_cast<KeyGenerationRecord*>(record.get()), nullptr);
    EXPECT_EQ(dynamic_cast<KeyGenerationRecord&>(*record).GetKind(), 0x13);
    record = Parse(Record({0x1E, 0x0B, 0x00, 0x05, 0x00, 0x07}, kPackedTime));
    // The low nibble of 0x1E is 1110 in binary; without bits 2 and 3 only bit 1 is left, hence
    // 0x12.
    EXPECT_EQ(dynamic_cast<KeyGenerationRecord&>(*record).GetKind(), 0x12);

    // Pairs each kind byte with a check for its class; the lambdas capture nothing, so they
    // convert to plain function pointers.
    const struct {
        uint8_t kind;
        bool (*is)(const AuditLogRecord*);
    } kinds[] = {
        {0x20, [](const AuditLogRecord* r) { return dynamic_cast<const KeyDeletionRecord*>(r) != nullptr; }},
        {0x30, [](const AuditLogRecord* r) { return dynamic_cast<const PersonalCertImportRecord*>(r) != nullptr; }},
        {0x40, [](const AuditLogRecord* r) { return dynamic_cast<const PersonalCertDeletionRecord*>(r) != nullptr; }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        // The padding a card record may carry after 13 bytes is ignored.
        const Bytes bytes = Record({k.kind, 0x0B, 0x12, 0x34, 0xBE, 0xEF}, Record({}, kPackedTime));
        Bytes padded = bytes;
        padded.push_back(0x00);
        record = Parse(padded);
        EXPECT_TRUE(k.is(record.get()));
        // Serialising gives back the 13 record bytes without the extra one, so the parser takes
        // the size from the format and not from the input.
        EXPECT_EQ(record->ToBytes(), bytes);
    }

    const Bytes pinChange = Record({0x50, 0x07}, Record({}, kPackedTime));
    Bytes stored = pinChange;
    // Four zero bytes fill the 9-byte record up to 13, the size of the other kinds; they must not
    // reach the timestamp or the bytes written back.
    stored.insert(stored.end(), 4, 0x00);
    record = Parse(stored);
    ASSERT_NE(dynamic_cast<PinChangeRecord*>(record.get()), nullptr);
    EXPECT_EQ(record->GetTimestamp(), kTime);
    EXPECT_EQ(record->ToBytes(), pinChange);

    // Time digits are not validated: a nibble above 9 shows as ':' to '?'.
    record = Parse(Record({0x50, 0x07, 0x3A, 0xBF, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Each nibble is added to the character '0': 0x3A gives '3' and ':', 0xBF gives ';' (11) and
    // '?' (15).
    EXPECT_EQ(record->GetTimestamp(), "3:;?0000000000");
}

TEST(AuditLogRecord, DamagedRecordsParseAsInvalid)
{
    const Bytes time = kPackedTime;
    // Covers lengths that do not fit the kind, unknown kinds and input that ends early. The
    // deletion lacks the last time byte, and the eight-byte PIN change is one short of its 9.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"PIN change with length 8", Record({0x50, 0x08}, time)},
        {"deletion with only 12 bytes", Record({0x20, 0x0B, 0x00, 0x01, 0x00, 0x02}, Bytes(time.begin(), time.end() - 1))},
        {"kind 60", Record({0x60, 0x0B, 0x00, 0x01, 0x00, 0x02}, time)},
        {"kind 00 (freed record)", Bytes(13, 0x00)},
        {"kind F0", Record({0xF0, 0x0B, 0x00, 0x01, 0x00, 0x02}, time)},
        {"generation with length 0A", Record({0x10, 0x0A, 0x00, 0x01, 0x00, 0x02}, time)},
        {"eight bytes", Record({0x50, 0x07, 0x16, 0x12, 0x20, 0x26, 0x14, 0x30})},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = Parse(c.bytes);
        // Damage is reported through the type of the result, never as null or an exception, so a
        // caller can go on to the next record.
        ASSERT_NE(record, nullptr);
        EXPECT_NE(dynamic_cast<InvalidRecord*>(record.get()), nullptr);
        EXPECT_TRUE(record->GetTimestamp().empty());
    }
    // A null pointer gives an invalid record even when the length claims 13 bytes.
    auto record = ParseAuditLogRecord(nullptr, 13);
    EXPECT_NE(dynamic_cast<InvalidRecord*>(record.get()), nullptr);
}
