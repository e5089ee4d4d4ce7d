// Object records, counters, free record numbers and content files of the
// profiles against simulated cards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/CoreResult.h"
#include "core/RecordFormat.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {
CardContainerRecord NewContainer(const StarcosCard* card, uint32_t id, const char* label)
{
    CardContainerRecord record(card);
    std::memset(record.common.label, 0, sizeof(record.common.label));
    std::strcpy(record.common.label, label);
    record.SetObjectId(id);
    record.common.flags = 0;
    std::strcpy(record.common.creationTime, "01022026101010");
    record.common.accessClass = 1;
    record.containerKind = 1;
    return record;
}
} // namespace

TEST(StarcosCardRecords, CountersOnTheCard)
{
    TestPair t = MakePair(1, Image(1));
    StarcosCard* card = t.Profile();
    uint32_t id = 0;
    EXPECT_EQ(card->GetActualObjectId(&id, 0), ERR_CARD_NOT_OPEN);
    ASSERT_EQ(card->Open(), OK);
    CardSim::CardFile* counters = FileAt(t.card, {0x3F10, 0x5640});
    counters->records[0] = CardSim::FromHex("010212FF");
    counters->records[1] = CardSim::FromHex("02020200");
    EXPECT_EQ(card->GetActualObjectId(&id, 0), OK);
    EXPECT_EQ(id, 0x12FFu);
    EXPECT_EQ(counters->records[0], CardSim::FromHex("01021300"));
    EXPECT_EQ(card->GetActualSetId(&id, 0), OK);
    EXPECT_EQ(id, 0x200u);
    EXPECT_EQ(counters->records[1], CardSim::FromHex("020400000201"));
    counters->records[0] = CardSim::FromHex("0102FFFF");
    EXPECT_EQ(card->GetActualObjectId(&id, 0), ERR_CARD_OBJECT_ID_OVERFLOW);
    EXPECT_EQ(counters->records[0], CardSim::FromHex("0102FFFF"));
    card->Close();
}

TEST(StarcosCardRecords, FreeRecordNumbersOn35)
{
    TestPair t = MakePair(2, Image(2));
    StarcosCard* card = t.Profile();
    ASSERT_EQ(card->Open(), OK);
    CardSim::CardFile* containers = FileAt(t.card, {0x3F10, 0x5650});
    const size_t used = containers->records.size();
    uint8_t number = 0;
    ASSERT_EQ(card->GetFreeMetaDataContainerRecordId(&number, 0), OK);
    EXPECT_EQ(number, used + 1);
    ASSERT_EQ(containers->records.size(), used + 1);
    EXPECT_EQ(containers->records.back(), CardSim::Bytes{0x00});
    uint8_t again = 0;
    ASSERT_EQ(card->GetFreeMetaDataContainerRecordId(&again, 0), OK);
    EXPECT_EQ(again, number) << "the free record stays free until written";
    EXPECT_EQ(containers->records.size(), used + 1);

    CardContainerRecord record = NewContainer(card, 0x300, "Mine");
    record.recordNumber = number;
    ASSERT_EQ(card->WriteMetaDataContainer(&record, 0), OK);
    uint8_t buffer[256];
    size_t written = 0;
    ASSERT_EQ(RecordFormat::Serialize(record, 2, buffer, sizeof(buffer), &written), OK);
    EXPECT_EQ(containers->records[number - 1], CardSim::Bytes(buffer, buffer + written));
    std::strcpy(record.common.label, "Renamed");
    EXPECT_EQ(card->UpdateMetaDataContainer(&record, 0), OK);
    EXPECT_EQ(containers->records[number - 1][2 + 2], 'R');
    CardContainerRecord other = NewContainer(card, 0x301, "Other");
    other.recordNumber = number;
    EXPECT_EQ(card->UpdateMetaDataContainer(&other, 0), ERR_CARD_DATA_INVALID) << "another object's record";
    EXPECT_EQ(card->DeleteMetaDataContainer(&record, 0), OK);
    EXPECT_EQ(containers->records[number - 1], CardSim::Bytes{0x00});
    EXPECT_EQ(card->DeleteMetaDataContainer(&record, 0), ERR_CARD_DATA_INVALID) << "already free";
    card->Close();
}

TEST(StarcosCardRecords, WritingOn30ReusesFreeRecordsOrAppends)
{
    TestPair t = MakePair(1, Image(1));
    StarcosCard* card = t.Profile();
    ASSERT_EQ(card->Open(), OK);
    CardSim::CardFile* containers = FileAt(t.card, {0x3F10, 0x5650});
    const size_t used = containers->records.size();
    CardContainerRecord first = NewContainer(card, 0x300, "Appended");
    ASSERT_EQ(card->WriteMetaDataContainer(&first, 0), OK);
    EXPECT_EQ(first.recordNumber, used + 1);
    ASSERT_EQ(containers->records.size(), used + 1);
    containers->records[1] = {0x00};
    CardContainerRecord second = NewContainer(card, 0x301, "Reused");
    ASSERT_EQ(card->WriteMetaDataContainer(&second, 0), OK);
    EXPECT_EQ(second.recordNumber, 2);
    EXPECT_EQ(containers->records.size(), used + 1);
    card->Close();
}

TEST(StarcosCardRecords, ContentFiles)
{
    for (int type : {2, 3}) {
        TestPair t = MakePair(type, Image(type));
        StarcosCard* card = t.Profile();
        ASSERT_EQ(card->Open(), OK);
        const std::vector<uint8_t> content(500, 0x5A);
        const uint32_t dataDf[] = {0x3F00, 0x3F50, 0x3F20};
        ASSERT_EQ(card->CreateDataFile(0x0777, dataDf, 3, content.data(), 500, false, 0), OK);
        CardSim::CardFile* file = type == 2 ? FileAt(t.card, {0x3F20, 0x0777}) : FileAt(t.card, {0x3F50, 0x3F20, 0x0777});
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->data, content);
        // A failed content write reports the error and leaves no file behind.
        std::string error;
        ASSERT_TRUE(t.card->Faults().Add("sw=00D6:2:6581", error)) << error;
        EXPECT_EQ(card->CreateDataFile(0x0778, dataDf, 3, content.data(), 500, true, 0), ERR_SCARD_FCE_FAILED);
        EXPECT_EQ(type == 2 ? FileAt(t.card, {0x3F20, 0x0778}) : FileAt(t.card, {0x3F50, 0x3F20, 0x0778}), nullptr);
        card->Close();
    }
}

TEST(StarcosCardRecords, KeyPathsAndPathSelection)
{
    TestPair t = MakePair(3, Image(3));
    StarcosCard* card = t.Profile();
    CardPrivateKeyRecord key(card);
    std::memcpy(key.dataPath, "\x3F\x20\x02\x01", 4);
    key.common.flags = 0x02;
    uint32_t path[5];
    uint32_t count = 4;
    EXPECT_EQ(card->getKeyPath(&key, path, &count), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 5u);
    count = 5;
    ASSERT_EQ(card->getKeyPath(&key, path, &count), OK);
    EXPECT_EQ(path[3], 0x0201u);
    EXPECT_EQ(path[4], 0x0F01u);
    key.common.flags = 0x82;
    std::memcpy(key.dataPath, "\x06\x04\x0F\x11", 4);
    count = 3;
    ASSERT_EQ(card->getKeyPath(&key, path, &count), OK);
    EXPECT_EQ(path[1], 0x0604u);
    EXPECT_EQ(path[2], 0x0F11u);

    ASSERT_EQ(card->Open(), OK);
    // 3.5 eSign tells a missing file from a missing directory.
    EXPECT_EQ(card->SelectPath({0x3F00, 0x3F50, 0x3F20, 0x56B1}, 0), ERR_PATH_FILE_NOT_FOUND);
    EXPECT_EQ(card->SelectPath({0x3F00, 0x3F50, 0x3F21, 0x56B0}, 0), ERR_PATH_DIR_NOT_FOUND);
    EXPECT_EQ(card->SelectPath({0x3F00, 0x3F10, 0x5650}, 3), ERR_INVALID_PARAMETER);
    ASSERT_EQ(card->SelectPath({0x3F00, 0x3F50, 0x3F10, 0x5630}, 0), OK);
    size_t before = t.LogSize();
    EXPECT_EQ(card->SelectPath({0x3F00, 0x3F50, 0x3F10, 0x5650}, 1), OK);
    EXPECT_TRUE(t.Sent("00A4020C025650", before));
    EXPECT_FALSE(t.Sent("00A4000C", before));
    before = t.LogSize();
    EXPECT_EQ(card->SelectDfPath({0x3F00, 0x3F50, 0x3F10}, 1), OK);
    EXPECT_TRUE(t.Sent("00A4000C", before)) << "mode 1 selects the whole DF path";
    card->Close();
}

TEST(StarcosCardRecords, EsignPinPolicyFileIsCreatedWhenMissing)
{
    TestPair t = MakePair(3, Image(3));
    CardSim::CardFile* data = FileAt(t.card, {0x3F50, 0x3F20});
    ASSERT_TRUE(data->RemoveChild(0x56B0));
    StarcosCard* card = t.Profile();
    ASSERT_EQ(card->Open(), OK);
    CardInfo* info = card->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->pinPolicyValid, 0);
    EXPECT_EQ(card->updatePinPolicy(1, 6), OK);
    CardSim::CardFile* policy = data->Child(0x56B0);
    ASSERT_NE(policy, nullptr);
    ASSERT_EQ(policy->records.size(), 2u);
    EXPECT_EQ(policy->records[0], (CardSim::Bytes{0x01, 0x01, 0x06}));
    EXPECT_EQ(policy->records[1], (CardSim::Bytes{0x02, 0x01, 0x00}));
    EXPECT_EQ(card->updatePinOperationStatus(2, 3, 0), ERR_INVALID_PARAMETER);
    card->Close();
}
