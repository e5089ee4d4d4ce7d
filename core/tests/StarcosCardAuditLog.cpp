// The Starcos 3.7 audit log and PIN history against a simulated card.
#include <gtest/gtest.h>

#include <cstring>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;

// A damaged record must keep its position in the list as an InvalidRecord, so that its neighbours
// are still read. An append then has to reach both the card's file and the list already handed
// out.
TEST(StarcosCardAuditLog, DamagedMiddleRecordAndAppend)
{
    TestPair t = MakePair(4, Image(4, "damaged-record"));
    AuditLogRecordList* log = t.pair->GetAuditLog(false);
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->size(), 3u);
    EXPECT_EQ(dynamic_cast<AuditLog::InvalidRecord*>((*log)[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<AuditLog::InvalidRecord*>((*log)[1].get()), nullptr) << "read as invalid in its place";
    EXPECT_NE(dynamic_cast<AuditLog::PinChangeRecord*>((*log)[2].get()), nullptr);

    ASSERT_EQ(t.pair->OpenCard(), OK);
    // Marks the place in the command log, so the check below concerns the append and not earlier
    // traffic.
    const size_t before = t.LogSize();
    EXPECT_EQ(t.Profile()->AppendAuditLogRecord(AuditLog::CreatePinChangeRecord("05032027112233")), OK);
    CardSim::CardFile* audit = FileAt(t.card, {0x3F50, 0x3F10, 0x56D0});
    ASSERT_EQ(audit->records.size(), 4u);
    // Tag 50, length 07, the seven bytes given above and four zero bytes of fill, 13 in all.
    EXPECT_EQ(audit->records.back(), CardSim::FromHex("50070503202711223300000000"));
    EXPECT_TRUE(t.SentSecured("00E2", before)) << "appended under secure messaging";
    // The list was fetched before the append and is not fetched again, so it has to be updated in
    // place. The card adds at the end of its file, the list at the front.
    EXPECT_EQ(log->size(), 4u);
    EXPECT_NE(dynamic_cast<AuditLog::PinChangeRecord*>((*log)[0].get()), nullptr) << "new records come first";
    t.pair->CloseCard();

    // Other profiles have no audit log.
    TestPair t35 = MakePair(2, Image(2));
    // Null is a regular result here, so callers have to check it before using the list.
    EXPECT_EQ(t35.pair->GetAuditLog(false), nullptr);
}

TEST(StarcosCardAuditLog, PinHistoryKeepsItsLengthAndTheNewestEntries)
{
    TestPair t = MakePair(4, Image(4));
    CardSim::CardFile* policy = FileAt(t.card, {0x3F50, 0x56B0});
    policy->records[0] = CardSim::FromHex("01080608040000000003"); // history of 3
    CardSim::CardFile* history = FileAt(t.card, {0x3F50, 0x56C0});
    ASSERT_EQ(history->records.size(), 1u);
    // Adds records 2 to 4, each filled with its own number. 01 14 announces 20 bytes (hex 14).
    for (uint8_t i = 2; i <= 4; ++i)
        history->records.push_back(CardSim::Concat({{0x01, 0x14}, CardSim::Bytes(20, i)}));
    StarcosCard* card = t.Profile();
    ASSERT_EQ(card->Open(), OK);
    ASSERT_NE(card->GetCardInfo(false), nullptr);
    ASSERT_EQ(card->ReadPinHistory(0), OK);
    // A reference, so the checks after each append see the card object's current list.
    const std::vector<PinHistoryEntry>& entries = card->GetPinHistory();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].recordNumber, 4) << "newest first";
    // Four records with a history length of 3 leave 4, 3 and 2; record 1 is not listed.
    EXPECT_EQ(entries[2].recordNumber, 2) << "the oldest record is beyond the length";
    EXPECT_EQ(entries[0].length, 20u);

    PinHistoryEntry added;
    added.length = 20;
    std::memset(added.value, 0x77, 20);
    const size_t before = t.LogSize();
    ASSERT_EQ(card->AppendPINHistoryRecord(added), OK);
    EXPECT_TRUE(t.SentSecured("00E2", before));
    EXPECT_EQ(history->records.back(), CardSim::Concat({{0x01, 0x14}, CardSim::Bytes(20, 0x77)}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].value[0], 0x77);
    // The new entry carries number 0, although it is the fifth record in the file. The list is now
    // 0, 4, 3.
    EXPECT_EQ(entries[0].recordNumber, 0);
    EXPECT_EQ(entries[2].recordNumber, 3) << "the oldest entry was dropped";

    // A failed append leaves the list as it was.
    std::string error;
    // The file already holds five records, so with this limit the next append is refused.
    ASSERT_TRUE(t.card->Faults().Add("records=5", error)) << error;
    EXPECT_EQ(card->AppendPINHistoryRecord(added), ERR_CARD_NO_MEMORY);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].recordNumber, 3);
    card->Close();
}

// A record the card refuses to hand out ends the reading of either log with
// an error; the next reading starts again from the first record.
TEST(StarcosCardAuditLog, RefusedRecordEndsTheReading)
{
    TestPair t = MakePair(4, Image(4, "damaged-record"));
    CardSim::CardFile* policy = FileAt(t.card, {0x3F50, 0x56B0});
    policy->records[0] = CardSim::FromHex("01080608040000000003"); // history of 3
    CardSim::CardFile* history = FileAt(t.card, {0x3F50, 0x56C0});
    history->records.push_back(CardSim::Concat({{0x01, 0x14}, CardSim::Bytes(20, 2)}));
    StarcosCard* card = t.Profile();
    ASSERT_EQ(card->Open(), OK);
    ASSERT_NE(card->GetCardInfo(false), nullptr);
    std::string error;
    // The fault answers one READ RECORD for record 2 with 6A80 and is then used up, which is why
    // the second reading succeeds and the fault is added again for the PIN history.
    ASSERT_TRUE(t.card->Faults().Add("sw=00B202:1:6A80", error)) << error;
    size_t before = t.LogSize();
    EXPECT_EQ(card->ReadAuditLog(0), ERR_SCARD_FCE_FAILED);
    EXPECT_TRUE(t.Sent("00B201", before));
    EXPECT_FALSE(t.Sent("00B203", before)) << "no record read after the refused one";
    EXPECT_EQ(card->ReadAuditLog(0), OK);
    ASSERT_TRUE(t.card->Faults().Add("sw=00B202:1:6A80", error)) << error;
    // A new mark is needed because the successful reading in between went past record 2 and would
    // spoil the check for 00B203.
    before = t.LogSize();
    EXPECT_EQ(card->ReadPinHistory(0), ERR_SCARD_FCE_FAILED);
    EXPECT_TRUE(t.Sent("00B201", before));
    EXPECT_FALSE(t.Sent("00B203", before));
    EXPECT_EQ(card->ReadPinHistory(0), OK);
    // Both records are listed once: nothing from the failed reading is left over or doubled.
    EXPECT_EQ(card->GetPinHistory().size(), 2u);
    card->Close();
}
