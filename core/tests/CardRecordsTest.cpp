/*
 * Checks the records that mirror a card's objects, the list that holds them and the tables of
 * signature key slots. The list gives a record an id from 1 to 65535 that stays with it when
 * others are removed, and 0 stands for no record. Ids are separate from positions, which start at
 * 0, and from the record number, which is 0 in a cleared record. Copying a record or a list gives
 * the copy its own objects, so changing or clearing one leaves the other as it was.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/CardRecords.h"
#include "core/EsignKeySlot.h"
#include "core/List.h"

using namespace Tarnel::Core;

namespace {
// Sets the two fields the tests look at: the record number, by which records are found, and the
// object id, which tells whether the right one came back.
CardContainerRecord Container(uint8_t number, uint32_t id)
{
    CardContainerRecord record;
    record.recordNumber = number;
    record.SetObjectId(id);
    return record;
}
} // namespace

TEST(ListTest, IdsGrowWrapAndAreNeverReusedWhileLive)
{
    List<CardContainerRecord> list;
    EXPECT_EQ(list.Add(Container(1, 1)), 1u);
    EXPECT_EQ(list.Add(Container(2, 2)), 2u);
    EXPECT_EQ(list.Add(Container(3, 3)), 3u);
    list.Remove(3);
    EXPECT_EQ(list.Add(Container(4, 4)), 4u) << "a removed id is not handed out again at once";
    // Removing id 0 or an unknown id does nothing: four records added and one removed leave the
    // count at 3.
    list.Remove(0);
    list.Remove(99);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.LastId(), 4u);

    // Wrap after 65535: the first free id from 1 on.
    List<CardContainerRecord> wrapping;
    // Uses up the whole id range, so the next Add has nothing to give and returns 0. Once 7 and
    // then 5 are removed, the search from 1 finds 5 first and then 7, whatever the order of
    // removal.
    for (uint32_t i = 1; i <= 65535; ++i)
        ASSERT_EQ(wrapping.Add(Container(1, i)), i);
    EXPECT_EQ(wrapping.Add(Container(1, 0)), 0u) << "no id left";
    wrapping.Remove(7);
    wrapping.Remove(5);
    EXPECT_EQ(wrapping.Add(Container(1, 0)), 5u);
    EXPECT_EQ(wrapping.Add(Container(1, 0)), 7u);
}

TEST(ListTest, IterationCopyAndLookups)
{
    List<CardContainerRecord> list;
    list.Add(Container(10, 100));
    list.Add(Container(11, 101));
    list.Add(Container(12, 102));
    // The id is the cursor of the iteration. Stepping past the end returns null and sets it to 0,
    // and an id that is not in the list, such as 42 below, also gives null.
    uint32_t id = 0;
    EXPECT_EQ(list.GetFirst(&id)->recordNumber, 10);
    EXPECT_EQ(list.GetNext(&id)->recordNumber, 11);
    EXPECT_EQ(list.GetNext(&id)->recordNumber, 12);
    EXPECT_EQ(list.GetNext(&id), nullptr);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(list.GetLast(&id)->recordNumber, 12);
    EXPECT_EQ(list.GetPrev(&id)->recordNumber, 11);
    id = 42;
    EXPECT_EQ(list.GetNext(&id), nullptr);
    // Positions start at 0 and ids at 1, so position 1 holds the record with id 2.
    EXPECT_EQ(list.GetAt(1)->GetObjectId(), 101u);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetIdAt(2), 3u);
    EXPECT_EQ(list.GetIdAt(3), 0u);
    EXPECT_TRUE(list.Contains(2));
    EXPECT_FALSE(list.Contains(0));
    // The probe shares record number 12 with the third record but has object id 0, so finding it
    // shows that the object id takes no part in the comparison.
    CardContainerRecord probe = Container(12, 0);
    EXPECT_EQ(list.FindIdByRecord(&probe), 3u);
    EXPECT_EQ(list.FindIdByRecord(nullptr), 0u);
    // By address: an equal record outside the list is not in it.
    EXPECT_EQ(list.IdOf(list.GetAt(1)), 2u);
    EXPECT_EQ(list.IdOf(&probe), 0u);
    EXPECT_EQ(list.IdOf(nullptr), 0u);

    // The remaining records move up a position but keep ids 2 and 3. The copy takes over the ids
    // and the last id given, so its next record gets 4 and not the free 1.
    list.Remove(1);
    List<CardContainerRecord> copy(list);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy.GetIdAt(0), 2u);
    EXPECT_EQ(copy.GetIdAt(1), 3u);
    EXPECT_EQ(copy.LastId(), 3u);
    EXPECT_EQ(copy.Add(Container(13, 103)), 4u);

    List<CardContainerRecord> moved;
    moved = std::move(copy);
    EXPECT_EQ(moved.Count(), 3u);
    EXPECT_EQ(copy.Count(), 0u);
    EXPECT_EQ(FindRecordByNumber(&moved, 13)->GetObjectId(), 103u);
    EXPECT_EQ(FindRecordByNumber<CardContainerRecord>(nullptr, 13), nullptr);
}

TEST(CardRecordTest, ClearRecordsNotInKeepsEntries)
{
    List<CardContainerRecord> list;
    list.Add(Container(1, 1));
    list.Add(Container(2, 2));
    list.Add(Container(3, 3));
    // Record 2 is not among the numbers found. Its entry is cleared in place and not removed, so
    // the positions and ids of the others do not change.
    const uint8_t found[] = {1, 3};
    ClearRecordsNotIn(&list, found, 2);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.GetAt(0)->recordNumber, 1);
    EXPECT_EQ(list.GetAt(1)->recordNumber, 0);
    EXPECT_EQ(list.GetAt(1)->GetObjectId(), 0u);
    EXPECT_EQ(list.GetAt(2)->recordNumber, 3);
}

TEST(CardRecordTest, LabelsIdsAndTimestamps)
{
    CardContainerRecord record;
    // The card type sets the longest label, so it must be set before SetLabel. 41 characters are
    // refused for type 1 and accepted for type 2, which refuses 81.
    record.common.cardType = 1;
    const std::string label41(41, 'a');
    EXPECT_FALSE(record.SetLabel(label41.c_str()));
    EXPECT_FALSE(record.SetLabel(nullptr));
    record.common.cardType = 2;
    EXPECT_TRUE(record.SetLabel(label41.c_str()));
    char buffer[81];
    EXPECT_EQ(record.GetLabelText(buffer), 41u);
    // The label is given as UTF-8: these 6 bytes become 4 wide characters, since the last two
    // letters take 2 bytes each.
    EXPECT_TRUE(record.SetLabel("Kl\xC3\xAD\xC4\x8D"));
    EXPECT_EQ(record.GetLabel(), L"Klíč");
    EXPECT_FALSE(record.SetLabel(std::string(81, 'b').c_str()));

    // The id is stored with its highest byte first, so the first byte is 0x01.
    record.SetObjectId(0x01020304);
    EXPECT_EQ(record.common.objectId[0], 0x01);
    EXPECT_EQ(record.GetObjectId(), 0x01020304u);
    record.SetContainerId(0x100);
    EXPECT_EQ(record.GetContainerId(), 0x100u);
    EXPECT_TRUE(IsReservedObjectId(0x101));
    EXPECT_FALSE(IsReservedObjectId(0x103));

    record.SetCreationTimeNow();
    EXPECT_EQ(std::string(record.common.creationTime).size(), 14u);
    // The first of January 2000 at midnight is 946684800 seconds after the start of 1970, counted
    // here in steps of 100 nanoseconds.
    EXPECT_EQ(CardTimestamp::ToTicks("01012000000000"), 946684800LL * 10000000LL);
    EXPECT_THROW(CardTimestamp::ToTicks("xx012000000000"), std::invalid_argument);

    // Room for 80 characters and the terminating null. "Certificate #3" returns its length, 14,
    // and 81 characters return -1.
    char formatted[81];
    EXPECT_EQ(FormatLabel(formatted, "%s #%d", "Certificate", 3), 14);
    EXPECT_EQ(FormatLabel(formatted, "%s", std::string(81, 'c').c_str()), -1);
}

TEST(CardRecordTest, EqualityCopiesAndOwnedObjects)
{
    CardPublicKeyRecord a;
    a.recordNumber = 4;
    a.common.flags = 0x200;
    a.keyLength = 384;
    a.curveId = 1;
    a.publicKey.reset(new CardPublicKeyECC(1, reinterpret_cast<const uint8_t*>("\x04\x01\x02"), 3));
    CardPublicKeyRecord b = a;
    ASSERT_NE(b.publicKey, nullptr);
    // Both records own their key and delete it, so a shared pointer value would be freed twice.
    EXPECT_NE(b.publicKey.get(), a.publicKey.get());
    b.curveId = 2;
    EXPECT_TRUE(a == b) << "the curve byte takes no part";
    b.keyLength = 256;
    EXPECT_FALSE(a == b);

    // With true as the last argument the record carries flag 8. Its number stays 0 because it has
    // not been given a place on the card.
    CardCertificateRecord ca(nullptr, reinterpret_cast<const uint8_t*>("\x30\x00"), 2, true);
    EXPECT_EQ(ca.common.flags, 8u);
    EXPECT_EQ(ca.recordNumber, 0);
    ASSERT_NE(ca.certificate, nullptr);
    CardCertificateRecord copy(ca);
    EXPECT_EQ(copy.certificate->Length(), 2u);
    copy.Clear();
    EXPECT_EQ(copy.certificate, nullptr);
    EXPECT_NE(ca.certificate, nullptr);

    CardFileStorageRecord f1, f2;
    std::snprintf(f1.description, sizeof(f1.description), "one");
    EXPECT_FALSE(f1 == f2);
    CardHashRecord h1, h2;
    // The comparison covers the first hashLength bytes, here 2, so byte 0 counts and byte 5 does
    // not.
    h1.hashLength = h2.hashLength = 2;
    h1.hash[0] = 1;
    EXPECT_FALSE(h1 == h2);
    h2.hash[0] = 1;
    h2.hash[5] = 9; // beyond the length
    EXPECT_TRUE(h1 == h2);
}

TEST(EsignKeySlotTest, TablesOfTheProfiles)
{
    // A key type that a profile does not have gives an empty table and no error, and so does an
    // unknown type such as 0x99 below.
    EXPECT_TRUE(Starcos35eSignKeySlots(kEsignKeyTypeRsa4096).empty());
    EXPECT_EQ(Starcos35eSignKeySlots(kEsignKeyTypeRsa2048).size(), 2u);
    EXPECT_EQ(Starcos35eSignKeySlots(kEsignKeyTypeRsa2048)[1].accessClass, 5u);
    const auto& rsa4096 = Starcos37KeySlots(kEsignKeyTypeRsa4096);
    ASSERT_EQ(rsa4096.size(), 2u);
    EXPECT_EQ(rsa4096[0].keyNumber, 0x15);
    EXPECT_EQ(rsa4096[1].keyNumber, 0x16);
    EXPECT_EQ(Starcos37KeySlots(kEsignKeyTypeEcc).size(), 4u);
    EXPECT_EQ(Starcos37KeySlots(0x99).size(), 0u);
    // The checks sit inside the loop and would be skipped without notice if no slot had this id;
    // the flag makes that a failure.
    bool found = false;
    for (const EsignKeySlot& slot : Starcos37KeySlots(kEsignKeyTypeRsa2048)) {
        if (slot.privateKeyId == 0x0F13) {
            found = true;
            EXPECT_EQ(slot.keyNumber, 0x13);
            EXPECT_EQ(slot.recordNumber, 0x06);
            EXPECT_EQ(slot.publicKeyId, 0x0E13u);
        }
    }
    EXPECT_TRUE(found);
}
