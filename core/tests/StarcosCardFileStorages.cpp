// File storages and certificate requests of the four profiles against
// simulated cards: where their content files go and with which access
// rule, their labels, reading them back, and deletions the card refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "support/LoggedInProfileTest.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

using Bytes = std::vector<uint8_t>;

// The id of a key container, passed in as the container a new storage belongs to.
constexpr uint32_t kKeyContainer = 0x200;
// The id of a storage the image already holds, with the text "public storage content" in it.
constexpr uint32_t kPublicStorage = 0x204;

// Content files of file storages: the data directory on 3.0 and 3.5, the
// application directory itself on the eSign profiles.
CardSim::CardFile* ContentFile(const TestPair& t, int type, uint32_t objectId)
{
    // File ids have two bytes, so the object id is narrowed to 16 bits. The result is null when
    // the file is absent, which the deletion test uses to show that it is gone.
    return type >= 3 ? FileAt(t.card, {0x3F50, static_cast<uint16_t>(objectId)})
                     : FileAt(t.card, {0x3F20, static_cast<uint16_t>(objectId)});
}

CardSim::CardFile* StorageRecords(const TestPair& t, int type)
{
    // The storage records sit in 5670 under the same kind of split: inside the application
    // directory for types 3 and 4, directly under 3F10 for types 1 and 2.
    return type >= 3 ? FileAt(t.card, {0x3F50, 0x3F10, 0x5670}) : FileAt(t.card, {0x3F10, 0x5670});
}

// Counts the records marked as used instead of taking the file's size, so a record that is freed
// but stays in the file no longer counts.
size_t UsedRecords(const TestPair& t, int type)
{
    size_t used = 0;
    for (const auto& record : StorageRecords(t, type)->records)
        used += !record.empty() && record[0] == 0x01;
    return used;
}

// Trailing spaces are removed so that a label padded to its field length compares equal to the
// plain text. A label that really ends in spaces would lose them here too.
std::string Label(const CardRecord* record)
{
    // Room for 80 characters, the longest label the tests expect, and a terminating zero.
    char buffer[81];
    std::string label(buffer, record->GetLabelText(buffer));
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

// Gives null for a null list as well as for no match, so callers can pass a list call straight in
// and check once. Entries with record number 0 are passed over even if their id matches.
CardFileStorageRecord* ByObjectId(List<CardFileStorageRecord>* list, uint32_t objectId)
{
    for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i) {
        if (list->GetAt(i)->recordNumber != 0 && list->GetAt(i)->GetObjectId() == objectId)
            return list->GetAt(i);
    }
    return nullptr;
}

// The bytes run 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives 6. The
// pattern repeats only after 256 bytes, so most blocks that are lost, doubled or shifted change
// the comparison.
Bytes Content(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// The base class supplies t, the opened and logged-in pair, and type, the profile number the
// branches below depend on.
class StarcosCardFileStorages : public LoggedInProfileTest {};

} // namespace

TEST_P(StarcosCardFileStorages, StoredAndReadBack)
{
    // 700 bytes are more than the 255 data bytes a short command can carry.
    const Bytes data = Content(700);
    const size_t before = UsedRecords(t, type);
    CardFileStorageRecord* made = nullptr;
    ASSERT_EQ(t.pair->CreateFileStorage(L"Notes", kKeyContainer, 0x10, data.data(), static_cast<uint32_t>(data.size()),
                                        &made, false),
              OK);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Label(made), "Notes");
    EXPECT_EQ(made->common.flags, 0x10u);
    EXPECT_EQ(made->common.accessClass, 0x00);
    EXPECT_EQ(made->GetContainerId(), kKeyContainer);
    EXPECT_EQ(made->dataLength, data.size());
    const uint32_t objectId = made->GetObjectId();
    // The record's path depends on the profile. For an id of 0x0205 it would be 02 05 00 00 on
    // types 3 and 4, and 3F 20 02 05 on types 1 and 2.
    const Bytes path = type >= 3 ? Bytes{static_cast<uint8_t>(objectId >> 8), static_cast<uint8_t>(objectId), 0, 0}
                                 : Bytes{0x3F, 0x20, static_cast<uint8_t>(objectId >> 8), static_cast<uint8_t>(objectId)};
    EXPECT_EQ(Bytes(made->dataPath, made->dataPath + 4), path);
    CardSim::CardFile* file = ContentFile(t, type, objectId);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->data, data);
    // Rule 2 belongs to unprotected storages, and the protected one further down gets rule 3.
    EXPECT_EQ(file->rule, 2);
    EXPECT_EQ(UsedRecords(t, type), before + 1);

    // Passing true reads the records from the card, so the checks that follow see what was stored
    // and not the record that creation returned.
    CardFileStorageRecord* stored = ByObjectId(t.pair->GetFileStorageList(true), objectId);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Label(stored), "Notes");
    CardFileStorage* content = t.pair->GetCardFileStorage(stored, true);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(Bytes(content->Data(), content->Data() + content->Length()), data);

    // The image's own storage reads back as the card holds it.
    CardFileStorageRecord* existing = ByObjectId(t.pair->GetFileStorageList(false), kPublicStorage);
    ASSERT_NE(existing, nullptr);
    content = t.pair->GetCardFileStorage(existing, false);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(std::string(content->Data(), content->Data() + content->Length()), "public storage content");

    // A record whose length does not match the file: 117, no content.
    existing->dataLength += 1;
    EXPECT_EQ(t.Profile()->ExportCardFileStorage(existing, 0), ERR_CARD_DATA_INVALID);
    EXPECT_EQ(existing->fileStorage, nullptr);
    // A length no content file can have is refused before any read.
    existing->dataLength = 0x7FFFFFFF;
    EXPECT_EQ(t.Profile()->ExportCardFileStorage(existing, 0), ERR_CARD_DATA_INVALID);
}

TEST_P(StarcosCardFileStorages, Labels)
{
    const Bytes data = Content(10);
    CardFileStorageRecord* made = nullptr;
    // A request takes the number of the record it lands in: the image
    // holds two storages, so the first new record is number 3.
    CardContainerRecord* container = nullptr;
    ASSERT_EQ(t.pair->CreateContainer(L"Requests", 0, 1, &container, false), OK);
    const Bytes request = Content(300);
    CardFileStorageRecord* requestRecord = nullptr;
    ASSERT_EQ(t.pair->CreateCertificateRequest(request.data(), static_cast<uint32_t>(request.size()), container,
                                               &requestRecord),
              OK);
    EXPECT_EQ(requestRecord->common.flags, 0x04u);
    EXPECT_EQ(requestRecord->GetContainerId(), container->GetObjectId());
    // 3.0 uses the bare text as default label, and the other profiles add the record number.
    EXPECT_EQ(Label(requestRecord), type == 1 ? "Certificate request" : "Certificate request #3");
    EXPECT_EQ(t.pair->FindCertificateRequests(container, 4, nullptr), 1);

    const int32_t unnamed =
        t.pair->CreateFileStorage(L"", 0, 0, data.data(), static_cast<uint32_t>(data.size()), &made, false);
    // The two branches also differ in what is stored: on 3.0 the refused call creates no record
    // and leaves made null.
    if (type == 1) {
        // 3.0 has no default file-storage label.
        EXPECT_EQ(unnamed, ERR_INVALID_PARAMETER);
        EXPECT_EQ(made, nullptr);
    } else {
        ASSERT_EQ(unnamed, OK);
        // Two storages from the image and the request in record 3 come before it, so this one
        // lands in record 4.
        EXPECT_EQ(made->recordNumber, 4);
        EXPECT_EQ(Label(made), "File #4");
    }

    // Long labels are cut to the card's label length.
    const std::wstring longLabel(100, L'x');
    ASSERT_EQ(t.pair->CreateFileStorage(longLabel, 0, 0, data.data(), static_cast<uint32_t>(data.size()), &made, false),
              OK);
    // The 100 characters are shortened without an error, to 40 on 3.0 and to 80 elsewhere.
    EXPECT_EQ(Label(made), std::string(type == 1 ? 40 : 80, 'x'));

    // Empty content is refused even though the data pointer is valid, for requests and storages
    // alike.
    EXPECT_EQ(t.pair->CreateCertificateRequest(request.data(), 0, container, &requestRecord), ERR_INVALID_PARAMETER);
    EXPECT_EQ(t.pair->CreateFileStorage(L"Empty", 0, 0, data.data(), 0, &made, false), ERR_INVALID_PARAMETER);
}

TEST_P(StarcosCardFileStorages, ProtectedStorageGetsTheGuardedAccessRule)
{
    if (type >= 3) { // the second PIN lives in the application directory
        ASSERT_EQ(t.pair->Login(3, reinterpret_cast<const uint8_t*>("654321"), 6, 0), OK);
    }
    const Bytes data = Content(40);
    CardFileStorageRecord* made = nullptr;
    ASSERT_EQ(t.pair->CreateFileStorage(L"Secret", 0, 0x02, data.data(), static_cast<uint32_t>(data.size()), &made,
                                        true),
              OK);
    // The last argument of CreateFileStorage asks for protection. It shows twice: as access class
    // 3 in the record, against 0 for an open storage, and as rule 3 on the card file.
    EXPECT_EQ(made->common.accessClass, 0x03);
    CardSim::CardFile* file = ContentFile(t, type, made->GetObjectId());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->rule, 3);
    EXPECT_EQ(file->data, data);
    // Drops the content kept with the record, so the next call has to read the file from the card
    // instead of handing back what was just written.
    made->fileStorage.reset();
    CardFileStorage* content = t.pair->GetCardFileStorage(made, false);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(Bytes(content->Data(), content->Data() + content->Length()), data);
}

// A refusal must leave file, record and list entry together. If the record went first, a refused
// deletion would leave a file that no record names.
TEST_P(StarcosCardFileStorages, RefusedDeletionKeepsTheRecord)
{
    CardFileStorageRecord* record = ByObjectId(t.pair->GetFileStorageList(false), kPublicStorage);
    ASSERT_NE(record, nullptr);
    const size_t before = UsedRecords(t, type);
    // An access rule that never allows the deletion.
    CardSim::CardFile* rules = type >= 3 ? FileAt(t.card, {0x3F50, 0x0030}) : FileAt(t.card, {0x3F20, 0x0030});
    ASSERT_NE(rules, nullptr);
    // Appended as a new rule so that files using the existing rules are not affected.
    rules->records.push_back({0x80, 0x01, 0x40, 0x97, 0x00, 0x80, 0x01, 0x07, 0x90, 0x00});
    CardSim::CardFile* file = ContentFile(t, type, kPublicStorage);
    ASSERT_NE(file, nullptr);
    const int rule = file->rule;
    // Rule numbers start at 1, so after the push the size of the list is the number of the new
    // rule: with 5 rules before, it is 6. The old number is kept in rule to be restored below.
    file->rule = static_cast<int>(rules->records.size());
    EXPECT_EQ(t.pair->DeleteFileStorage(record), ERR_CARD_ACCESS_DENIED);
    EXPECT_EQ(UsedRecords(t, type), before);
    EXPECT_NE(ByObjectId(t.pair->GetFileStorageList(false), kPublicStorage), nullptr);
    EXPECT_NE(ContentFile(t, type, kPublicStorage), nullptr);

    // Allowed once the rule allows it: file, record and list entry go.
    file->rule = rule;
    ASSERT_EQ(t.pair->DeleteFileStorage(record), OK);
    EXPECT_EQ(UsedRecords(t, type), before - 1);
    EXPECT_EQ(ContentFile(t, type, kPublicStorage), nullptr);
    // The list is asked for without a reread, so the deletion itself must have taken the entry off
    // the host's list.
    EXPECT_EQ(ByObjectId(t.pair->GetFileStorageList(false), kPublicStorage), nullptr);
    EXPECT_EQ(t.pair->DeleteFileStorage(nullptr), ERR_INVALID_PARAMETER);
}

TEST_P(StarcosCardFileStorages, UpdateAttributes)
{
    CardFileStorageRecord* record = ByObjectId(t.pair->GetFileStorageList(false), kPublicStorage);
    ASSERT_NE(record, nullptr);
    // Changes only the record on the host. Nothing reaches the card before UpdateFileStorageAttr.
    ASSERT_TRUE(record->SetLabel("Relabelled"));
    const size_t log = t.LogSize();
    const int32_t result = t.pair->UpdateFileStorageAttr(record);
    if (type == 1) {
        // 3.0 does not rewrite the record, and the update still succeeds.
        EXPECT_EQ(result, OK);
        // INS DC is UPDATE RECORD; its absence shows that the card still has the old label
        // although the result is OK.
        EXPECT_FALSE(t.Sent("00DC", log));
        return;
    }
    ASSERT_EQ(result, OK);
    // The reread matters: without it the lookup could find the record edited above, and the label
    // would match even if nothing had been written.
    CardFileStorageRecord* stored = ByObjectId(t.pair->GetFileStorageList(true), kPublicStorage);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Label(stored), "Relabelled");
}

// Every test runs once per profile: 1 is 3.0, 2 is 3.5, 3 is 3.5 eSign and 4 is 3.7.
INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardFileStorages, ::testing::Values(1, 2, 3, 4));
