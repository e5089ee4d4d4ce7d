// Key-pair deletion and attribute update against simulated cards: which card
// files go with which record, in which order, what eSign keys need (TERMINATE
// on 3.5 eSign, nothing on 3.7), the 3.7 audit record, and rewriting records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/CoreResult.h"
#include "core/EsignKeySlot.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

const uint8_t* Text(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// First APDU log entry at or after `from` that starts with the prefix; -1 if none.
long IndexOf(const TestPair& t, const std::string& prefix, size_t from = 0)
{
    // The index found is a position in the log, so two results can be compared to tell which
    // command came first. Entries of kinds other than C and SC are skipped, and the match must
    // begin at the first character.
    const auto& entries = t.card->Log().Entries();
    for (size_t i = from; i < entries.size(); ++i) {
        if ((entries[i].kind == "C" || entries[i].kind == "SC") && entries[i].text.rfind(prefix, 0) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

// The mask keeps the result to four digits, which fit the buffer with their terminating zero.
// Short values are padded: 0x3F gives "003F", as the log text needs for a prefix match.
std::string Hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", value & 0xFFFF);
    return text;
}

// An opened, logged-in card with its key records read.
struct DeleteFixture {
    TestPair t;
    // These point to lists handed out by the pair, and Reload sets them again.
    List<CardPrivateKeyRecord>* privateKeys = nullptr;
    List<CardPublicKeyRecord>* publicKeys = nullptr;

    DeleteFixture(int type, const std::string& state = "in-use")
    {
        t = MakePair(type, Image(type, state));
        EXPECT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(t.pair->Login(1, Text("123456"), 6, 0), OK);
        Reload();
    }
    ~DeleteFixture() { t.pair->CloseCard(); }

    // Reads both lists from the card, so what a test checks afterwards is what was really stored
    // or deleted. Its ASSERTs end only this function; the calling test goes on. Look records up
    // again through P, Q, Private or Public after a reload.
    void Reload()
    {
        privateKeys = t.pair->GetPrivateKeyList(true);
        publicKeys = t.pair->GetPublicKeyList(true);
        ASSERT_NE(privateKeys, nullptr);
        ASSERT_NE(publicKeys, nullptr);
    }
    CardPrivateKeyRecord* Private(uint32_t objectId)
    {
        for (uint32_t i = 0; i < privateKeys->Count(); ++i)
            if (privateKeys->GetAt(i)->GetObjectId() == objectId)
                return privateKeys->GetAt(i);
        return nullptr;
    }
    CardPublicKeyRecord* Public(uint32_t objectId)
    {
        for (uint32_t i = 0; i < publicKeys->Count(); ++i)
            if (publicKeys->GetAt(i)->GetObjectId() == objectId)
                return publicKeys->GetAt(i);
        return nullptr;
    }
    // The image's own pair: its records and its directory id.
    CardPrivateKeyRecord* P() { return privateKeys->Count() ? privateKeys->GetAt(0) : nullptr; }
    CardPublicKeyRecord* Q() { return publicKeys->Count() ? publicKeys->GetAt(0) : nullptr; }
    // Bytes 2 and 3 of the private key's path, high byte first: 12 34 gives 0x1234. It needs the
    // private record, so call it and keep the value before that record is deleted.
    uint16_t Dir() { return static_cast<uint16_t>((P()->dataPath[2] << 8) | P()->dataPath[3]); }
    // Null means that the directory no longer exists, which is how the tests recognise a complete
    // deletion.
    CardSim::CardFile* KeyDir(uint16_t dir)
    {
        return t.Profile()->IsEsign() ? FileAt(t.card, {0x3F50, 0x3F20, dir}) : FileAt(t.card, {0x3F20, dir});
    }

    // Writes the two records of an eSign slot's pair, as generation would.
    void AddEsignPair(uint32_t privateId, uint32_t publicId, uint32_t flags, uint32_t setId)
    {
        StarcosCard* card = t.Profile();
        CardPrivateKeyRecord p(card);
        CardPublicKeyRecord q(card);
        p.common.cardType = q.common.cardType = card->GetCardType();
        ASSERT_EQ(card->Authenticate(), OK); // 3.7 record files take secured commands only
        // Each half has its own record file, so the two free record numbers are looked up
        // separately and may differ.
        ASSERT_EQ(card->GetFreeMetaDataPrivateKeyRecordId(&p.recordNumber, 0), OK);
        ASSERT_EQ(card->GetFreeMetaDataPublicKeyRecordId(&q.recordNumber, 0), OK);
        p.SetLabel("Key pair #9");
        q.SetLabel("Key pair #9");
        p.SetObjectId(privateId);
        q.SetObjectId(publicId);
        // The private half carries the extra bit 0x02, as generated eSign keys do.
        p.common.flags = flags | 0x02;
        q.common.flags = flags;
        p.SetCreationTimeNow();
        // Copied instead of taken a second time, so that both halves carry the same moment even if
        // the clock moves on in between.
        std::memcpy(q.common.creationTime, p.common.creationTime, sizeof(q.common.creationTime));
        p.common.accessClass = q.common.accessClass = 4;
        const uint8_t privatePath[4] = {0x06, 0x04, static_cast<uint8_t>(privateId >> 8),
                                        static_cast<uint8_t>(privateId)};
        const uint8_t publicPath[6] = {0x06, 0x04, static_cast<uint8_t>(publicId >> 8),
                                       static_cast<uint8_t>(publicId), 0, 0};
        std::memcpy(p.dataPath, privatePath, 4);
        std::memcpy(q.dataPath, publicPath, 6);
        // The shared set id is what makes the two records one pair; DeleteKeyPair refuses halves
        // whose set ids differ.
        p.SetSetId(setId);
        q.SetSetId(setId);
        p.keyLength = q.keyLength = 256;
        q.exponentLength = 3;
        ASSERT_EQ(card->WriteMetaDataPrivateKey(&p, 0), OK);
        ASSERT_EQ(card->WriteMetaDataPublicKey(&q, 0), OK);
        // The writes went straight to the card, so the lists must be read again before Private or
        // Public can find the new pair.
        Reload();
    }

    // Counts by the first byte, the record's kind: 0x10 is a key generation and 0x20 a deletion.
    size_t AuditRecords(uint8_t kind)
    {
        size_t count = 0;
        for (const CardSim::Bytes& record : FileAt(t.card, {0x3F50, 0x3F10, 0x56D0})->records)
            count += !record.empty() && record[0] == kind;
        return count;
    }
};

} // namespace

TEST(StarcosCardKeyDeletion, WholePairInOrder35)
{
    DeleteFixture f(2);
    // Read before the deletion, because Dir needs the private record.
    const uint16_t dirId = f.Dir();
    const std::string dir = Hex4(dirId);
    const size_t before = f.t.LogSize();
    // Expected order: the public key file, its record, the key directory, and last the private
    // record. The private key file needs no command of its own, since it goes with the directory.
    // If a step fails, the records not yet cleared still name what is left.
    ASSERT_EQ(f.t.pair->DeleteKeyPair(f.P(), f.Q()), OK);
    const long selectPublic = IndexOf(f.t, "00A4020C020E01", before);
    const long deletePublic = IndexOf(f.t, "00E40200020E01", before);
    const long publicRecord = IndexOf(f.t, "00DC01040100", before);
    const long deleteDir = IndexOf(f.t, "00E4010002" + dir, before);
    // Both record updates begin with the same bytes, as each clears record 1 of its own file. They
    // are told apart by position, so this search starts behind the first hit. Without the test for
    // -1, a missing first update would make it start at the beginning of the log.
    const long privateRecord = publicRecord < 0 ? -1 : IndexOf(f.t, "00DC01040100", publicRecord + 1);
    // A command that was not found gives -1. Only the first index is tested for that, since the
    // chain of comparisons below then fails for any later one that is missing.
    EXPECT_GE(selectPublic, 0);
    EXPECT_LT(selectPublic, deletePublic);
    EXPECT_LT(deletePublic, publicRecord);
    EXPECT_LT(publicRecord, deleteDir);
    EXPECT_LT(deleteDir, privateRecord);
    EXPECT_EQ(f.privateKeys->Count(), 0u);
    EXPECT_EQ(f.publicKeys->Count(), 0u);
    EXPECT_EQ(f.KeyDir(dirId), nullptr);
}

// The directory is shared by both halves. Deleting one half removes only its own key file, and
// deleting the remaining half removes the whole directory.
TEST(StarcosCardKeyDeletion, PrivateOnlyThenPublicTakesTheDirectory)
{
    for (int type : {1, 2, 3, 4}) {
        SCOPED_TRACE(type);
        DeleteFixture f(type);
        const uint16_t dir = f.Dir();
        const uint32_t publicId = f.Q()->GetObjectId();
        ASSERT_EQ(f.t.pair->DeleteKeyPair(f.P(), nullptr), OK);
        EXPECT_EQ(f.privateKeys->Count(), 0u);
        // Asserted because the two checks below look inside the directory: the private file 0F01
        // is gone and the public file 0E01 is still there.
        ASSERT_NE(f.KeyDir(dir), nullptr);
        EXPECT_EQ(f.KeyDir(dir)->Child(0x0F01), nullptr);
        EXPECT_NE(f.KeyDir(dir)->Child(0x0E01), nullptr);
        f.Reload();
        EXPECT_EQ(f.privateKeys->Count(), 0u);
        ASSERT_EQ(f.publicKeys->Count(), 1u);

        const size_t before = f.t.LogSize();
        ASSERT_EQ(f.t.pair->DeleteKeyPair(nullptr, f.Public(publicId)), OK);
        EXPECT_TRUE(f.t.Sent("00E4010002" + Hex4(dir), before));
        // With no private half left, the directory is deleted at once and no separate command for
        // the public key file is sent.
        EXPECT_FALSE(f.t.Sent("00E40200020E01", before));
        f.Reload();
        EXPECT_EQ(f.publicKeys->Count(), 0u);
    }
}

TEST(StarcosCardKeyDeletion, RefusalsDeleteNothing)
{
    DeleteFixture f(2);
    // A copy that differs from the real public record only in its set id, so the refusal can come
    // from nothing but the mismatch. The log shows that it is decided before any command.
    CardPublicKeyRecord other = *f.Q();
    other.SetSetId(f.Q()->GetSetId() + 1);
    const size_t before = f.t.LogSize();
    EXPECT_EQ(f.t.pair->DeleteKeyPair(f.P(), &other), ERR_INVALID_PARAMETER);
    EXPECT_EQ(f.t.pair->DeleteKeyPair(nullptr, nullptr), ERR_INVALID_PARAMETER);
    EXPECT_EQ(f.t.LogSize(), before);
    EXPECT_EQ(f.privateKeys->Count(), 1u);
    EXPECT_EQ(f.publicKeys->Count(), 1u);
    EXPECT_NE(f.KeyDir(f.Dir())->Child(0x0F01), nullptr);

    // DELETE FILE refused with 6982: 121, and the record stays.
    std::string error;
    ASSERT_TRUE(f.t.card->Faults().Add("sw=00E40200:1:6982", error)) << error;
    EXPECT_EQ(f.t.pair->DeleteKeyPair(f.P(), nullptr), ERR_CARD_ACCESS_DENIED);
    // Checked on the host's list first and again after a reload, since the two could differ after
    // a failure.
    EXPECT_EQ(f.privateKeys->Count(), 1u);
    f.Reload();
    EXPECT_EQ(f.privateKeys->Count(), 1u);

    // A closed card: 116.
    DeleteFixture g(2);
    // Closing leaves the lists in place, so P still supplies a record and the result comes from
    // the closed card, not from a missing argument.
    g.t.pair->CloseCard();
    EXPECT_EQ(g.t.Profile()->DeleteKeyPair(g.P(), nullptr), ERR_CARD_NOT_OPEN);
    // Opened again because the destructor closes the card.
    g.t.pair->OpenCard();
}

TEST(StarcosCardKeyDeletion, Esign35TerminatesTheSlotWithTheLastRecord)
{
    // The image marks both slots as generated but holds no records for their keys, so the pair for
    // the first slot is added by hand.
    DeleteFixture f(3, "esign-full");
    f.AddEsignPair(0x0F01, 0x0E01, 0xB0, 0x0777);
    // Logged in as the drivers are before they delete: with the PIN alone.
    CardPrivateKeyRecord* p = f.Private(0x0F01);
    CardPublicKeyRecord* q = f.Public(0x0E01);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    const size_t before = f.t.LogSize();
    // The public record alone: its partner stays, nothing on the card.
    ASSERT_EQ(f.t.pair->DeleteKeyPair(nullptr, q), OK);
    EXPECT_FALSE(f.t.Sent("00E4", before));
    EXPECT_FALSE(f.t.Sent("00E6", before));
    // The first description record still reads 0x05: as long as one record names the key, the slot
    // must not be terminated.
    EXPECT_EQ(FileAt(f.t.card, {0x0604, 0x0013})->records[0].back(), 0x05);
    // The private record is the last one: TERMINATE for key number 04.
    ASSERT_EQ(f.t.pair->DeleteKeyPair(p, nullptr), OK);
    EXPECT_TRUE(f.t.Sent("00E6210007B60584038004", before));
    // The mark was set before both deletions, so this covers them together. A slot key is never
    // removed with DELETE FILE (INS E4).
    EXPECT_FALSE(f.t.Sent("00E4", before));
    EXPECT_EQ(FileAt(f.t.card, {0x0604, 0x0013})->records[0].back(), 0x0C);
    f.Reload();
    EXPECT_EQ(f.Private(0x0F01), nullptr);
    uint32_t counts[2] = {};
    ASSERT_EQ(f.t.pair->GetFreeEsignSlotCount(kEsignKeyTypeRsa2048, counts), OK);
    // One of two slots is free again; the other was not touched.
    EXPECT_EQ(counts[0], 1u);
}

TEST(StarcosCardKeyDeletion, Esign37NeedsNoCommandAndFreesTheSlot)
{
    // Runs once for a key generated on the card and once for an imported one, which carries 0x04:
    // 0xB0 becomes 0xB4. Both take a slot, 4 - 1 = 3, and they differ only in the audit record.
    for (uint32_t imported : {0u, 0x04u}) {
        SCOPED_TRACE(imported);
        DeleteFixture f(4);
        f.AddEsignPair(0x0F11, 0x0E11, 0xB0 | imported, 0x0778);
        uint32_t counts[2] = {};
        ASSERT_EQ(f.t.pair->GetFreeEsignSlotCount(kEsignKeyTypeRsa2048, counts), OK);
        EXPECT_EQ(counts[0], 3u);
        const size_t deletions = f.AuditRecords(0x20);
        const size_t before = f.t.LogSize();
        ASSERT_EQ(f.t.pair->DeleteKeyPair(f.Private(0x0F11), f.Public(0x0E11)), OK);
        // On 3.7 a slot is free as soon as no eSign record names it, so clearing the two records
        // is all it takes and the count returns to 4.
        EXPECT_FALSE(f.t.Sent("00E4", before));
        EXPECT_FALSE(f.t.Sent("00E6", before));
        ASSERT_EQ(f.t.pair->GetFreeEsignSlotCount(kEsignKeyTypeRsa2048, counts), OK);
        EXPECT_EQ(counts[0], 4u);
        // A key generated on the card leaves a deletion record (20 0B 0F11
        // 0778 ...); an imported one none.
        EXPECT_EQ(f.AuditRecords(0x20), deletions + (imported ? 0 : 1));
        if (!imported) {
            // New audit records go to the end. The bytes compared hold the private id 0F11 and the
            // set id 0778, both passed to AddEsignPair above.
            const CardSim::Bytes& last = FileAt(f.t.card, {0x3F50, 0x3F10, 0x56D0})->records.back();
            EXPECT_EQ(CardSim::ToHex(CardSim::Bytes(last.begin(), last.begin() + 6)), "200B0F110778");
        }
        f.Reload();
        EXPECT_EQ(f.Private(0x0F11), nullptr);
        EXPECT_EQ(f.Public(0x0E11), nullptr);
    }
}

TEST(StarcosCardKeyAttributes, RewrittenOnTheCard)
{
    // Type 1 is left out because 3.0 does not rewrite its key records, as the next test shows.
    for (int type : {2, 3, 4}) {
        SCOPED_TRACE(type);
        DeleteFixture f(type);
        ASSERT_TRUE(f.P()->SetLabel("Renamed key"));
        ASSERT_TRUE(f.Q()->SetLabel("Renamed public key"));
        ASSERT_EQ(f.t.pair->UpdateKeyPairAttr(f.P(), f.Q()), OK);
        // Without the reload the labels would be read from the records edited above, and the
        // checks would pass even if nothing had been written.
        f.Reload();
        EXPECT_EQ(f.P()->GetLabel(), L"Renamed key");
        EXPECT_EQ(f.Q()->GetLabel(), L"Renamed public key");
        EXPECT_EQ(f.t.pair->UpdateKeyPairAttr(nullptr, nullptr), ERR_INVALID_PARAMETER);
    }
}

// 3.0 keeps its key records as they are, without failing the update: a key
// pair generated through the drivers with a label or an identifier stays.
TEST(StarcosCardKeyAttributes, Starcos30SucceedsWithoutACardCommand)
{
    DeleteFixture f(1);
    ASSERT_TRUE(f.P()->SetLabel("Renamed"));
    ASSERT_TRUE(f.Q()->SetLabel("Renamed public key"));
    const size_t before = f.t.LogSize();
    EXPECT_EQ(f.t.pair->UpdateKeyPairAttr(f.P(), nullptr), OK);
    EXPECT_EQ(f.t.pair->UpdateKeyPairAttr(f.P(), f.Q()), OK);
    // Neither the private record alone nor the full pair leads to a command, although both calls
    // report OK.
    EXPECT_EQ(f.t.LogSize(), before);
    // The argument check and the check for an open card still apply on 3.0, so success does not
    // mean that the call ignores its input.
    EXPECT_EQ(f.t.pair->UpdateKeyPairAttr(nullptr, nullptr), ERR_INVALID_PARAMETER);
    f.t.pair->CloseCard();
    EXPECT_EQ(f.t.Profile()->UpdateKeyPairAttr(f.P(), nullptr), ERR_CARD_NOT_OPEN);
    f.t.pair->OpenCard();
}

TEST(StarcosCardKeyAttributes, Starcos37StopsWhenAuthenticationFails)
{
    // Set up by hand instead of with DeleteFixture, which would log in. The card is only opened
    // here, and the test has to close it itself.
    TestPair t = MakePair(4, Image(4));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    List<CardPrivateKeyRecord>* keys = t.pair->GetPrivateKeyList(false);
    ASSERT_TRUE(keys != nullptr && keys->Count() == 1u);
    std::string error;
    // INS 84 is GET CHALLENGE, which the authentication depends on. Refusing it makes the update
    // fail before it reaches the record.
    ASSERT_TRUE(t.card->Faults().Add("sw=0084:1:6A82", error)) << error;
    ASSERT_TRUE(keys->GetAt(0)->SetLabel("Never written"));
    const size_t before = t.LogSize();
    EXPECT_NE(t.pair->UpdateKeyPairAttr(keys->GetAt(0), nullptr), OK);
    // The new label stays on the host: no UPDATE RECORD may follow a failed authentication.
    EXPECT_FALSE(t.Sent("00DC", before));
    t.pair->CloseCard();
}
