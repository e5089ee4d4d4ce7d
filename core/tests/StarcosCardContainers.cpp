// Containers of the four profiles against simulated cards: unique labels
// with renaming, default labels, flag updates, and deletions that never
// free the container record while objects that it owns stay on the card.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

// The parameter is the card type, 1 to 4. There is no shared SetUp: each test makes its own pair,
// opens it and logs in before it changes a container.
class StarcosCardContainers : public ::testing::TestWithParam<int> {};

// Types 3 and 4 keep the container file one directory deeper, under 0x3F50. The pointer leads into
// the simulated card, so tests can read records or change limits there without going through the
// profile.
CardSim::CardFile* ContainerFile(const TestPair& t, int type)
{
    return type >= 3 ? FileAt(t.card, {0x3F50, 0x3F10, 0x5650}) : FileAt(t.card, {0x3F10, 0x5650});
}

// Used records of the card's container file.
size_t UsedRecords(const TestPair& t, int type)
{
    size_t used = 0;
    // The empty check must come first, because record[0] of an empty record would be read out of
    // bounds. Only a leading 0x01 counts as used, so a freed slot that stays in the file adds
    // nothing.
    for (const auto& record : ContainerFile(t, type)->records)
        used += !record.empty() && record[0] == 0x01;
    return used;
}

std::string Label(const CardContainerRecord* record)
{
    // Room for 80 characters, the longest label tested here, and one more.
    char buffer[81];
    const size_t length = record->GetLabelText(buffer);
    std::string label(buffer, length);
    // Trailing spaces are dropped so that a padded label compares equal to the plain name.
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

// The container of that label as the card holds it (the list read again).
CardContainerRecord* OnCard(const TestPair& t, const std::string& label)
{
    List<CardContainerRecord>* list = t.pair->GetContainerList(true);
    for (uint32_t i = 0; list != nullptr && i < list->Count(); ++i) {
        CardContainerRecord* record = list->GetAt(i);
        // List entries with record number 0 are passed over, even if their label matches.
        if (record->recordNumber != 0 && Label(record) == label)
            return record;
    }
    return nullptr;
}

} // namespace

TEST_P(StarcosCardContainers, UniqueLabelsAndRenaming)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    // The image already has containers, so later counts are relative to this one.
    const size_t before = UsedRecords(t, type);
    ContainerFile(t, type)->size = 8192; // room for the eleven new records
    CardContainerRecord* made = nullptr;
    // A label that only starts with the name does not block it.
    ASSERT_EQ(t.pair->CreateContainer(L"Keys 1", 0, 1, &made, false), OK);
    ASSERT_EQ(t.pair->CreateContainer(L"Keys", 0x20, 1, &made, false), OK);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Label(made), "Keys");
    EXPECT_EQ(made->common.flags, 0x20u);
    EXPECT_EQ(made->containerKind, 1u);
    EXPECT_EQ(made->common.accessClass, 1);
    const uint32_t objectId = made->GetObjectId();
    EXPECT_NE(objectId, 0u);
    // With the last argument false, a taken name is an error and no suffix is tried.
    EXPECT_EQ(t.pair->CreateContainer(L"Keys", 0, 1, &made, false), ERR_CARD_CONTAINER_NAME_EXISTS);
    // With renaming allowed, the eight rounds give "Keys (2)" to "Keys (9)". Success is reported
    // as a warning code, not OK, so a caller that accepts only OK would miss a container that was
    // made. Clearing the pointer each round keeps an old result from passing the null check.
    for (int digit = 2; digit <= 9; ++digit) {
        made = nullptr;
        ASSERT_EQ(t.pair->CreateContainer(L"Keys", 0, 1, &made, true), WARN_CARD_CONTAINER_NAME_CHANGED);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Label(made), "Keys (" + std::to_string(digit) + ")");
    }
    // The suffix stops at 9: once all eight are taken, renaming fails with the same error as a
    // plain duplicate.
    EXPECT_EQ(t.pair->CreateContainer(L"Keys", 0, 1, &made, true), ERR_CARD_CONTAINER_NAME_EXISTS);
    // "Keys 1", "Keys" and the eight renamed containers make ten; the two refused calls leave no
    // record behind.
    EXPECT_EQ(UsedRecords(t, type), before + 10);
    CardContainerRecord* stored = OnCard(t, "Keys");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetObjectId(), objectId);
    EXPECT_EQ(stored->common.flags, 0x20u);
    EXPECT_NE(OnCard(t, "Keys (9)"), nullptr);

    // The name and all its suffixes are taken as well, so this result shows that the missing
    // output pointer is reported ahead of the name clash.
    EXPECT_EQ(t.pair->CreateContainer(L"Keys", 0, 1, nullptr, true), ERR_INVALID_PARAMETER);
    t.pair->CloseCard();
}

// The uniqueness search covers the whole record file, not only its first
// 32 records.
TEST_P(StarcosCardContainers, LabelsPastRecord32AreUnique)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    CardSim::CardFile* file = ContainerFile(t, type);
    file->size = 16384;
    // A limit of 0 is left alone; any other is raised so that 34 records fit.
    if (file->maxRecords != 0)
        file->maxRecords = 64;
    CardContainerRecord* made = nullptr;
    std::wstring last;
    // The loop runs on the number of used records, not on n, so it needs no knowledge of how many
    // containers the image starts with.
    for (int n = 1; UsedRecords(t, type) < 34; ++n) {
        last = L"Filler " + std::to_wstring(n);
        ASSERT_EQ(t.pair->CreateContainer(last, 0, 1, &made, false), OK) << n;
    }
    ASSERT_NE(made, nullptr);
    // The newest record must lie past 32, or the duplicate below would be found even by a search
    // that stops there.
    EXPECT_GT(made->recordNumber, 32u);
    EXPECT_EQ(t.pair->CreateContainer(last, 0, 1, &made, false), ERR_CARD_CONTAINER_NAME_EXISTS);
    EXPECT_EQ(UsedRecords(t, type), 34u);
    t.pair->CloseCard();
}

TEST_P(StarcosCardContainers, DefaultAndLongLabels)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    CardContainerRecord* made = nullptr;
    const std::regex stamp("^(Duora|Object) \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$");
    ASSERT_EQ(t.pair->CreateContainer(L"", 8, 1, &made, false), OK);
    EXPECT_TRUE(std::regex_match(Label(made), stamp)) << Label(made);
    // A reverse search from position 0 can match only at the start, so this tests the prefix. Flag
    // 8 selects "Duora", and flags 0 below select "Object".
    EXPECT_EQ(Label(made).rfind("Duora ", 0), 0u);
    ASSERT_EQ(t.pair->CreateContainer(L"", 0, 1, &made, false), OK);
    EXPECT_EQ(Label(made).rfind("Object ", 0), 0u);

    // Names beyond the card's label length are cut; the rename suffix
    // takes the last four places.
    const size_t limit = type == 1 ? 40 : 80;
    // Ten characters too many: 50 for type 1, 90 for the others. The second creation clashes
    // because both names are cut to the same label; its suffix then leaves 36 or 76 letters before
    // " (2)".
    const std::wstring longName(limit + 10, L'n');
    ASSERT_EQ(t.pair->CreateContainer(longName, 0, 1, &made, false), OK);
    EXPECT_EQ(Label(made), std::string(limit, 'n'));
    ASSERT_EQ(t.pair->CreateContainer(longName, 0, 1, &made, true), WARN_CARD_CONTAINER_NAME_CHANGED);
    EXPECT_EQ(Label(made), std::string(limit - 4, 'n') + " (2)");
    t.pair->CloseCard();
}

TEST_P(StarcosCardContainers, UpdateFlags)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    CardContainerRecord* made = nullptr;
    ASSERT_EQ(t.pair->CreateContainer(L"Flags", 0, 1, &made, false), OK);
    ASSERT_EQ(t.pair->UpdateContainer(made, 0x08), OK);
    EXPECT_EQ(made->common.flags, 0x08u);
    CardContainerRecord* stored = OnCard(t, "Flags");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->common.flags, 0x08u);
    // A copy by value lets the test change the object ID without touching the list entry, and it
    // can still be used after the card is closed.
    CardContainerRecord copy = *stored;
    // A failed write leaves the flags as they were.
    copy.SetObjectId(copy.GetObjectId() + 1);
    EXPECT_EQ(t.Profile()->UpdateContainer(&copy, 0x04), ERR_CARD_DATA_INVALID);
    EXPECT_EQ(copy.common.flags, 0x08u);
    t.pair->CloseCard();
    // With the card closed the update fails earlier, and again the record in memory must keep
    // 0x08.
    EXPECT_EQ(t.Profile()->UpdateContainer(&copy, 0x04), ERR_CARD_NOT_OPEN);
    EXPECT_EQ(copy.common.flags, 0x08u);
}

TEST_P(StarcosCardContainers, DeleteLeavesNoOrphans)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_EQ(t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    const size_t before = UsedRecords(t, type);

    // The image's container holds a key pair, a certificate and files.
    CardContainerRecord* full = OnCard(t, "Object");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(t.pair->DeleteContainer(full, false, false), ERR_CARD_CONTAINER_NOT_EMPTY);
    EXPECT_EQ(UsedRecords(t, type), before);

    // An empty container goes from the card and from the list.
    CardContainerRecord* made = nullptr;
    ASSERT_EQ(t.pair->CreateContainer(L"Empty", 0, 1, &made, false), OK);
    ASSERT_EQ(UsedRecords(t, type), before + 1);
    // Passing false avoids a fresh read, so the next count shows that the deletion itself took the
    // entry out of the list.
    const uint32_t countBefore = t.pair->GetContainerList(false)->Count();
    EXPECT_EQ(t.pair->DeleteContainer(made, false, false), OK);
    EXPECT_EQ(t.pair->GetContainerList(false)->Count(), countBefore - 1);
    EXPECT_EQ(UsedRecords(t, type), before);
    EXPECT_EQ(OnCard(t, "Empty"), nullptr);

    // More than twenty objects of one kind: refused before anything is
    // deleted, the container record stays.
    ASSERT_EQ(t.pair->CreateContainer(L"Crowded", 0, 1, &made, false), OK);
    const uint32_t crowdedId = made->GetObjectId();
    List<CardFileStorageRecord>* storages = t.pair->GetFileStorageList(false);
    ASSERT_NE(storages, nullptr);
    // These 21 records, one over the limit, exist only in the list in memory. Their numbers run
    // from 200 to 220, which still fits uint8_t, and their object IDs from 0x7000 to 0x7014.
    for (int i = 0; i < 21; ++i) {
        CardFileStorageRecord record(t.Profile());
        record.recordNumber = static_cast<uint8_t>(200 + i);
        record.SetObjectId(0x7000u + static_cast<uint32_t>(i));
        record.SetContainerId(crowdedId);
        ASSERT_NE(storages->Add(record), 0u);
    }
    // Taken after "Crowded" was created, so that the commands of that creation are not counted as
    // changes made by the deletion.
    const size_t log = t.LogSize();
    EXPECT_EQ(t.pair->DeleteContainer(made, true, false), ERR_OPERATION_FAILED);
    EXPECT_FALSE(t.Sent("00DC", log)) << "no record was changed";
    EXPECT_FALSE(t.Sent("00E4", log)) << "no file was deleted";
    EXPECT_EQ(UsedRecords(t, type), before + 1);

    // Reserved containers are never deleted.
    List<CardContainerRecord>* list = t.pair->GetContainerList(true);
    CardContainerRecord* reserved = nullptr;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        if (list->GetAt(i)->GetObjectId() == 0x101)
            reserved = list->GetAt(i);
    }
    ASSERT_NE(reserved, nullptr);
    EXPECT_EQ(t.pair->DeleteContainer(reserved, false, false), ERR_OPERATION_NOT_ALLOWED);
    // The extra record is still "Crowded", whose deletion was refused above.
    EXPECT_EQ(UsedRecords(t, type), before + 1);
    t.pair->CloseCard();
}

// A further type would also need its place in ContainerFile and its label limit in
// DefaultAndLongLabels.
INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardContainers, ::testing::Values(1, 2, 3, 4));
