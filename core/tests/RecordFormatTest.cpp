// Byte formats of the profiles' metadata records, file-identifier tables and
// object counters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/Hex.h"
#include "common/CoreResult.h"
#include "core/ProfileFileSystem.h"
#include "core/RecordFormat.h"

using namespace Tarnel::Core;

namespace {

using Bytes = std::vector<uint8_t>;

using TestSupport::Hex;

// Writes the length as a single byte, which limits a value to 255 bytes; a longer one would get a
// truncated length.
Bytes Tlv(uint8_t tag, const Bytes& value)
{
    Bytes out{tag, static_cast<uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Resizing also cuts, so a text longer than `length` loses its end.
Bytes Padded(const std::string& text, size_t length)
{
    Bytes out(text.begin(), text.end());
    out.resize(length, ' ');
    return out;
}

// The header as a profile writes it.
Bytes Header(uint32_t cardType, const std::string& label, uint32_t objectId, uint32_t flags, uint8_t access,
             uint32_t containerId)
{
    // Writes the low n bytes of v, most significant first: be(0x203, 4) gives 00 00 02 03, while
    // be(0x200, 1) keeps only 00.
    auto be = [](uint32_t v, size_t n) {
        Bytes out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * (n - 1 - i))));
        return out;
    };
    // Type 1 stores the label in 40 bytes and the others in 80, and type 4 alone has two flags
    // bytes. The order of the fields matters, since tests compare whole records byte for byte.
    Bytes out = Cat({Tlv(0x01, Padded(label, cardType == 1 ? 40 : 80)), Tlv(0x02, be(objectId, 4)),
                     Tlv(0x03, be(flags, cardType == 4 ? 2 : 1)),
                     Tlv(0x04, Bytes{'1', '7', '1', '2', '2', '0', '2', '6', '1', '0', '3', '0', '0', '0'}),
                     Tlv(0x05, {access}), Tlv(0x06, be(containerId, 4))});
    // Tag 07 takes one count byte and 32 data bytes, here all zero. Type 1 records do not have it.
    if (cardType != 1)
        out = Cat({out, Tlv(0x07, Bytes(33, 0))});
    return out;
}

// Puts the marker 01 and a one-byte length before the fields. The length covers the content only,
// so the whole record is two bytes longer than it says.
Bytes Used(const Bytes& content)
{
    return Cat({{0x01, static_cast<uint8_t>(content.size())}, content});
}

// Serializes with the capacity the profile allows, not the size of the local array, so a record
// too large for its profile fails here. Only the bytes reported as written are returned.
template <typename Record>
Bytes Write(const Record& record, uint32_t cardType)
{
    uint8_t buffer[256];
    size_t written = 0;
    EXPECT_EQ(RecordFormat::Serialize(record, cardType, buffer, RecordFormat::BufferSize(cardType), &written), OK);
    return Bytes(buffer, buffer + written);
}

} // namespace

TEST(ProfileFileSystem, PathsPerProfile)
{
    struct Case {
        uint32_t type;
        // Paths run from the master file down. Types 3 and 4 place the same files one level
        // deeper, under 0x3F50.
        std::vector<uint32_t> pin;
        std::vector<uint32_t> containers;
        bool rootHashes;
    } cases[] = {
        {1, {0x3F00, 0x5620}, {0x3F00, 0x3F10, 0x5650}, true},
        {2, {0x3F00, 0x5620}, {0x3F00, 0x3F10, 0x5650}, true},
        {3, {0x3F00, 0x3F50, 0x5620}, {0x3F00, 0x3F50, 0x3F10, 0x5650}, true},
        {4, {0x3F00, 0x3F50, 0x5620}, {0x3F00, 0x3F50, 0x3F10, 0x5650}, false},
    };
    for (const Case& c : cases) {
        const FileIdTable& table = ProfileFileSystem::GetFileIdTable(c.type);
        EXPECT_EQ(table.masterFile, 0x3F00u);
        EXPECT_EQ(table.metadataDirectory, 0x3F10u);
        EXPECT_EQ(table.dataDirectory, 0x3F20u);
        EXPECT_EQ(table.pinInformationPath, c.pin) << c.type;
        EXPECT_EQ(table.containerRecordsPath, c.containers) << c.type;
        EXPECT_EQ(!table.rootHashRecordsPath.empty(), c.rootHashes) << c.type;
        EXPECT_EQ(table.privateKeyRecordsPath.back(), 0x5690u);
        // Compares addresses, not contents: callers may hold the reference, and a second request
        // must return the same table.
        EXPECT_EQ(&table, &ProfileFileSystem::GetFileIdTable(c.type)) << "built once";
    }
    EXPECT_EQ(ProfileFileSystem::PinPolicyPath(3), (std::vector<uint32_t>{0x3F00, 0x3F50, 0x3F20, 0x56B0}));
    // Type 4 keeps the policy file directly under 0x3F50, whereas type 3 has it inside the data
    // directory 0x3F20.
    EXPECT_EQ(ProfileFileSystem::PinPolicyPath(4), (std::vector<uint32_t>{0x3F00, 0x3F50, 0x56B0}));
}

TEST(RecordFormat, CertificateRecordRoundTripPerProfile)
{
    for (uint32_t type = 1; type <= 4; ++type) {
        // Built by hand rather than by the serializer, so an error shared by writer and parser
        // cannot hide. Tag 12 holds 0x4D2, which is the 1234 expected as dataLength below.
        const Bytes card = Used(Cat({Header(type, "Certificate", 0x203, 0x40, 1, 0x200), Tlv(0x10, Hex("3F200203")),
                                     Tlv(0x11, {0}), Tlv(0x12, Hex("000004D2")), Tlv(0x13, Hex("00000200"))}));
        CardCertificateRecord record;
        ASSERT_EQ(RecordFormat::Parse(&record, type, card.data(), card.size()), OK) << type;
        EXPECT_STREQ(record.common.label, "Certificate");
        EXPECT_EQ(record.GetObjectId(), 0x203u);
        EXPECT_EQ(record.GetContainerId(), 0x200u);
        EXPECT_EQ(record.common.flags, 0x40u);
        EXPECT_STREQ(record.common.creationTime, "17122026103000");
        EXPECT_EQ(record.dataLength, 1234u);
        EXPECT_EQ(record.GetSetId(), 0x200u);
        // Full equality also pins what the field checks above do not look at: field order, label
        // padding and the empty tag 07. For type 4 this covers 175 bytes, a 152-byte header, 21
        // bytes of own fields and the two leading bytes.
        EXPECT_EQ(Write(record, type), card) << "type " << type << " writes back the same bytes";
        EXPECT_LE(card.size(), RecordFormat::BufferSize(type));
    }
}

TEST(RecordFormat, KindSpecificFields)
{
    // 3.7 public key of an ECC key: tags 15 and 16 in place of 13 and 14.
    CardPublicKeyRecord ecc;
    ecc.common.flags = 0x200 | 0x10;
    ecc.SetObjectId(0x300);
    std::memcpy(ecc.dataPath, Hex("3F2003010300").data(), 6);
    ecc.keyLength = 0x60;
    ecc.curveId = 1;
    Bytes bytes = Write(ecc, 4);
    const Bytes tail = Cat({Tlv(0x10, Hex("3F2003010300")), Tlv(0x11, Hex("00000000")), Tlv(0x15, Hex("0060")),
                            Tlv(0x16, {1})});
    // Without this stop, a record shorter than the tail would make the iterator arithmetic below
    // step in front of the buffer.
    ASSERT_GE(bytes.size(), tail.size());
    // The kind-specific fields come last, so comparing from the end avoids spelling out the
    // header. The key length 0x60 takes two bytes, 00 60.
    EXPECT_EQ(Bytes(bytes.end() - tail.size(), bytes.end()), tail);
    CardPublicKeyRecord back;
    ASSERT_EQ(RecordFormat::Parse(&back, 4, bytes.data(), bytes.size()), OK);
    EXPECT_EQ(back.keyLength, 0x60u);
    EXPECT_EQ(back.curveId, 1);

    // A 3.0 record has no tag 07 and one flags byte: 0x200 cannot be stored.
    CardPrivateKeyRecord key;
    key.common.flags = 0x232;
    key.keyLength = 0x100;
    bytes = Write(key, 1);
    // The offset skips the two leading bytes, the 42-byte label field and the 6-byte object id
    // field, landing at 50 on tag 03. A length of 1 and the low byte of 0x232 follow.
    EXPECT_EQ(bytes[2 + 42 + 6], 0x03);
    EXPECT_EQ(bytes[2 + 42 + 6 + 1], 0x01);
    EXPECT_EQ(bytes[2 + 42 + 6 + 2], 0x32);
    CardPrivateKeyRecord keyBack;
    ASSERT_EQ(RecordFormat::Parse(&keyBack, 1, bytes.data(), bytes.size()), OK);
    EXPECT_EQ(keyBack.common.flags, 0x32u);
    EXPECT_EQ(keyBack.keyLength, 0x100u);
    // Steps from field to field by 2 plus the stored length, so a 07 inside a value is not
    // mistaken for a tag.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2 + bytes[i + 1])
        EXPECT_NE(bytes[i], 0x07) << "no auxData on 3.0";

    // File storage: eSign paths and the 40-byte description.
    CardFileStorageRecord storage;
    std::memcpy(storage.dataPath, Hex("02070000").data(), 4);
    storage.dataLength = 22;
    std::strcpy(storage.description, "Public");
    bytes = Write(storage, 3);
    const Bytes description = Tlv(0x15, Padded("Public", 40));
    // The description is filled with blanks to 40 bytes on the card, yet parsing gives back
    // "Public" without them.
    EXPECT_EQ(Bytes(bytes.end() - description.size(), bytes.end()), description);
    CardFileStorageRecord storageBack;
    ASSERT_EQ(RecordFormat::Parse(&storageBack, 3, bytes.data(), bytes.size()), OK);
    EXPECT_STREQ(storageBack.description, "Public");
    EXPECT_EQ(storageBack.dataLength, 22u);

    // Container kind.
    CardContainerRecord container;
    container.containerKind = 3;
    bytes = Write(container, 2);
    // The kind is the last field of a container record: tag 10, length 1, value 3.
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), Hex("100103"));
}

TEST(RecordFormat, LabelsAndAuxData)
{
    // 40 characters on 3.0 fill the field without padding.
    CardContainerRecord container;
    const std::string forty(40, 'x');
    // Copies 41 bytes to include the terminator, since the 40 characters leave no padding that
    // could mark the end.
    std::memcpy(container.common.label, forty.c_str(), 41);
    Bytes bytes = Write(container, 1);
    EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 44), Tlv(0x01, Bytes(forty.begin(), forty.end())));

    // A longer stored label length on 3.0 leaves the label empty.
    Bytes card = Used(Cat({Tlv(0x01, Padded("Long", 0x30)), Tlv(0x02, Hex("00000201"))}));
    CardContainerRecord parsed;
    ASSERT_EQ(RecordFormat::Parse(&parsed, 1, card.data(), card.size()), OK);
    EXPECT_STREQ(parsed.common.label, "");
    EXPECT_EQ(parsed.GetObjectId(), 0x201u);

    // auxData: a count within the field is kept, a count past it is not.
    Bytes aux(33, 0);
    // The first byte counts the used bytes among the 32 that follow, so 3 announces "abc" and the
    // remaining zeros are filler.
    aux[0] = 3;
    aux[1] = 'a';
    aux[2] = 'b';
    aux[3] = 'c';
    card = Used(Cat({Tlv(0x01, Padded("L", 80)),
                     Tlv(0x02, Hex("00000001")), Tlv(0x03, {0}), Tlv(0x04, Padded("17122026103000", 14)),
                     Tlv(0x05, {1}), Tlv(0x06, Hex("00000000")), Tlv(0x07, aux), Tlv(0x10, {1})}));
    ASSERT_EQ(RecordFormat::Parse(&parsed, 2, card.data(), card.size()), OK);
    EXPECT_EQ(parsed.common.auxDataLength, 3u);
    EXPECT_EQ(std::memcmp(parsed.common.auxData, "abc", 3), 0);
    // Writing the record back must restore the unused zero bytes too, not just the three that
    // count.
    EXPECT_EQ(Write(parsed, 2), card);
    // Braces select the list constructor, so this is a two-byte value: a count of 40 followed by
    // one 'a'. The count exceeds the data present.
    Bytes shortAux{40, 'a'};
    card = Used(Cat({Tlv(0x01, Padded("L", 80)), Tlv(0x02, Hex("00000001")), Tlv(0x03, {0}),
                     Tlv(0x04, Padded("17122026103000", 14)), Tlv(0x05, {1}), Tlv(0x06, Hex("00000000")),
                     Tlv(0x07, shortAux)}));
    ASSERT_EQ(RecordFormat::Parse(&parsed, 2, card.data(), card.size()), OK);
    // `parsed` still held 3 from the record before, so 0 shows that parsing resets the length
    // instead of leaving the old one.
    EXPECT_EQ(parsed.common.auxDataLength, 0u);

    // A value longer than 32 is written as n = 0 and zeros.
    parsed.common.auxDataLength = 40;
    bytes = Write(parsed, 2);
    const Bytes zeros = Tlv(0x07, Bytes(33, 0));
    // Searches for the whole field, tag and length included, because zeros alone also occur
    // elsewhere in the record.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), zeros.begin(), zeros.end()), bytes.end());
}

TEST(RecordFormat, DamagedRecordsGive117)
{
    // A valid record from which the shortened case is derived. It is parsed successfully at the
    // end, so the refusals cannot come from a faulty base.
    const Bytes good = Used(Cat({Header(2, "Object", 0x200, 4, 1, 0), Tlv(0x10, {1})}));
    struct Case {
        const char* what;
        // In the field length row, tag 02 announces 0x30 bytes where two remain; in the cut header
        // row, the tag has no length byte behind it. The length byte of the record itself is right
        // in both, so the fields have to be checked separately.
        Bytes bytes;
    } cases[] = {
        {"one byte", {0x01}},
        {"freed record", {0x00}},
        {"shorter than its length byte", Bytes(good.begin(), good.end() - 1)},
        {"a field length past the record", Used(Cat({Tlv(0x01, Padded("x", 80)), {0x02, 0x30, 0x00, 0x00}}))},
        {"a field header cut", Used(Cat({Tlv(0x01, Padded("x", 80)), {0x02}}))},
    };
    for (const Case& c : cases) {
        CardContainerRecord record;
        EXPECT_EQ(RecordFormat::Parse(&record, 2, c.bytes.data(), c.bytes.size()), ERR_CARD_DATA_INVALID) << c.what;
        // A second record kind goes through the same bytes, as the damage lies in the part the
        // kinds share.
        CardCertificateRecord certificate;
        EXPECT_EQ(RecordFormat::Parse(&certificate, 2, c.bytes.data(), c.bytes.size()), ERR_CARD_DATA_INVALID)
            << c.what;
    }
    CardContainerRecord record;
    EXPECT_EQ(RecordFormat::Parse(&record, 2, good.data(), good.size()), OK);
    // Trailing bytes after the record's length are ignored.
    Bytes longer = good;
    // The extra byte lies beyond the length in the second byte. A file read may return more than
    // the record, so the stored length decides where it ends.
    longer.push_back(0xEE);
    EXPECT_EQ(RecordFormat::Parse(&record, 2, longer.data(), longer.size()), OK);
    EXPECT_EQ(record.containerKind, 1u);
}

TEST(RecordFormat, RootHashRecords)
{
    Bytes card = Cat({{0x01, 0x14}, Bytes(20, 0xAB)});
    CardHashRecord hash;
    ASSERT_EQ(RecordFormat::Parse(&hash, 2, card.data(), card.size()), OK);
    EXPECT_EQ(hash.hashLength, 20u);
    // Index 19 is the last of the 20 bytes, which shows that the copy reached the end.
    EXPECT_EQ(hash.hash[19], 0xAB);
    // 0x28 announces 40 bytes. The surplus is cut off and the record is not refused.
    card = Cat({{0x01, 0x28}, Bytes(40, 0xCD)});
    ASSERT_EQ(RecordFormat::Parse(&hash, 2, card.data(), card.size()), OK);
    EXPECT_EQ(hash.hashLength, 32u) << "at most 32 bytes are taken";
}

TEST(RecordFormat, ObjectCounters)
{
    uint32_t id = 0;
    Bytes updated;
    Bytes record = Hex("010212FF");
    ASSERT_EQ(RecordFormat::NextObjectId(record.data(), record.size(), &id, &updated), OK);
    EXPECT_EQ(id, 0x12FFu);
    // The caller gets the number stored now, and the updated record holds the next one: 0x12FF is
    // handed out and 0x1300 written back, with a carry into the high byte.
    EXPECT_EQ(updated, Hex("01021300"));
    record = Hex("0102FFFF");
    // Incrementing 0xFFFF would wrap to 0 and hand out used numbers again, so the counter stops
    // with an error.
    EXPECT_EQ(RecordFormat::NextObjectId(record.data(), record.size(), &id, &updated), ERR_CARD_OBJECT_ID_OVERFLOW);
    // A one-byte value has the wrong length for this counter, and the next record ends right after
    // its length byte; both count as damaged data.
    record = Hex("0101FF");
    EXPECT_EQ(RecordFormat::NextObjectId(record.data(), record.size(), &id, &updated), ERR_CARD_DATA_INVALID);
    record = Hex("0102");
    EXPECT_EQ(RecordFormat::NextObjectId(record.data(), record.size(), &id, &updated), ERR_CARD_DATA_INVALID);

    // The old 3.0 set-id form is read as 0x200 and written in the long form.
    record = Hex("02020200");
    ASSERT_EQ(RecordFormat::NextSetId(1, record.data(), record.size(), &id, &updated), OK);
    EXPECT_EQ(id, 0x200u);
    EXPECT_EQ(updated, Hex("020400000201"));
    // The short form is accepted for type 1 alone; the same bytes are invalid data on type 2.
    EXPECT_EQ(RecordFormat::NextSetId(2, record.data(), record.size(), &id, &updated), ERR_CARD_DATA_INVALID);
    record = Hex("02041234FFFE");
    ASSERT_EQ(RecordFormat::NextSetId(4, record.data(), record.size(), &id, &updated), OK);
    EXPECT_EQ(id, 0x1234FFFEu);
    // The last step that still fits: FFFE becomes FFFF in the low half, while the high half 1234
    // stays as it was.
    EXPECT_EQ(updated, Hex("02041234FFFF"));
    record = Hex("020400FFFFFF");
    EXPECT_EQ(RecordFormat::NextSetId(4, record.data(), record.size(), &id, &updated), ERR_CARD_OBJECT_ID_OVERFLOW);
    record = Hex("02040001FFFF");
    EXPECT_EQ(RecordFormat::NextSetId(4, record.data(), record.size(), &id, &updated), ERR_CARD_OBJECT_ID_OVERFLOW)
        << "the increment touches the low 16 bits only";
}
