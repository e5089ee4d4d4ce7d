// eSign key slots of the 3.5 eSign and 3.7 profiles against simulated cards:
// the slots fill to the profile's count and then refuse with 128, each
// generation marks the slot's key description and its key signs so that
// openssl verifies, termination frees a 3.5 eSign slot again, and the
// refusals come before any card command.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/OpenSslCli.h"
#include "common/CoreResult.h"
#include "core/EsignKeySlot.h"
#include "core/Hash.h"
#include "core/KeyPairRequest.h"
#include "core/RsaPrivateKeyData.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;
using TestSupport::OpenSsl;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using TestSupport::WriteText;

namespace {

// The returned pointer carries no length, so callers pass it separately, such as 6 for "123456".
const uint8_t* Text(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// The three values share 0x80, the bit that makes a key an eSign key, and 0x10, the signature bit.
// The rest picks the kind: 0x20 for RSA 2048, 0x400 for RSA 4096, 0x200 for the curve. So 0xB0 is
// 0x80 + 0x20 + 0x10.
constexpr uint32_t kEsignRsa2048 = 0xB0;  // eSign, signature, RSA 2048
constexpr uint32_t kEsignRsa4096 = 0x490; // eSign, signature, RSA 4096
constexpr uint32_t kEsignEcc = 0x290;     // eSign, signature, elliptic curve

// An opened, logged-in card and its first container of its own.
struct EsignFixture {
    TestPair t;
    // Points into the container list that the pair hands out. The fixture never deletes it.
    CardContainerRecord* container = nullptr;

    // A constructor cannot use gtest's ASSERT macros, which return from the function, so every
    // step is an EXPECT. After a failed step the constructor runs on, and a test can start with a
    // null container.
    EsignFixture(int type, const std::string& state)
    {
        t = MakePair(type, Image(type, state));
        EXPECT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(t.pair->Login(1, Text("123456"), 6, 0), OK);
        List<CardContainerRecord>* containers = t.pair->GetContainerList(false);
        uint32_t id = 0;
        // A null list yields a null first element, so the loop is skipped and the check below
        // reports it. There is no break: with several matching containers the last one listed is
        // kept.
        for (CardContainerRecord* c = containers != nullptr ? containers->GetFirst(&id) : nullptr; c != nullptr;
             c = containers->GetNext(&id)) {
            if (c->GetObjectId() >= 0x200)
                container = c;
        }
        EXPECT_NE(container, nullptr);
    }
    ~EsignFixture() { t.pair->CloseCard(); }

    // Callers that only want the result code leave out the output pointers, and the locals p and q
    // take their place. The records handed back are the ones later calls such as Sign work with.
    int32_t Generate(uint32_t flags, CardPrivateKeyRecord** privateKey = nullptr,
                     CardPublicKeyRecord** publicKey = nullptr)
    {
        CardPrivateKeyRecord* p = nullptr;
        CardPublicKeyRecord* q = nullptr;
        // Bit 0x200 selects the overload, because curve keys are described by a request object and
        // RSA keys by optional key material. Passing nullptr as material asks for a key generated
        // on the card. Clear(1) sets a curve code the profile accepts; RefusalsBeforeAnyCommand
        // shows 7 being refused.
        if (flags & 0x200) {
            KeyPairRequest request;
            request.Clear(1);
            return t.Profile()->GenerateKeyPairEsign(container, flags, privateKey ? privateKey : &p,
                                                     publicKey ? publicKey : &q, request);
        }
        return t.Profile()->GenerateKeyPairEsign(container, flags, privateKey ? privateKey : &p,
                                                 publicKey ? publicKey : &q, nullptr);
    }

    uint32_t FreeSlots(uint8_t keyType)
    {
        // Starts at 99, more than any profile has slots, so a call that reports OK without writing
        // a count cannot pass for a real result.
        uint32_t counts[2] = {99, 99};
        EXPECT_EQ(t.pair->GetFreeEsignSlotCount(keyType, counts), OK);
        return counts[0];
    }

    // The life-cycle byte of a slot's key description in 3F00/0604/0013.
    uint8_t SlotStatus(uint8_t recordNumber)
    {
        // Card record numbers start at 1 while the vector starts at 0, so record 0x01 is
        // records[0] and record 0x04 is records[3].
        CardSim::CardFile* descriptions = FileAt(t.card, {0x0604, 0x0013});
        // Two values tell the failures apart: 0xFF means the file or the record is missing, 0xFE
        // that the record does not end in a life-cycle entry. Neither equals 0x05 (generated) or
        // 0x0C (free), the two states the tests look for.
        if (descriptions == nullptr || descriptions->records.size() < recordNumber)
            return 0xFF;
        const CardSim::Bytes& record = descriptions->records[recordNumber - 1];
        // The life-cycle entry is expected as the last three bytes: 8A, a length, then the status.
        // For a record ending in 8A 01 0C the byte at size - 3 is 8A and the result is 0x0C. The
        // size check comes first so that size - 3 cannot wrap around.
        return record.size() >= 3 && record[record.size() - 3] == 0x8A ? record.back() : 0xFE;
    }
};

} // namespace

// Looks only at the slot tables, without generating a key. A key type the profile does not offer
// gives an empty table rather than an error, which is what callers have to test for.
TEST(StarcosCardEsignSlotTables, ProfilesAndKeyTypes)
{
    EsignFixture esign(3, "in-use");
    EXPECT_TRUE(esign.t.Profile()->GetEsignKeySlots(kEsignKeyTypeRsa4096).empty());
    EXPECT_EQ(esign.t.Profile()->GetEsignKeySlots(kEsignKeyTypeRsa2048).size(), 2u);

    EsignFixture s37(4, "in-use");
    const std::vector<EsignKeySlot>& big = s37.t.Profile()->GetEsignKeySlots(kEsignKeyTypeRsa4096);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].keyNumber, 0x15);
    EXPECT_EQ(big[1].keyNumber, 0x16);
    // Maps a private key id back to its slot: 0x0F13 belongs to key number 0x13, whose description
    // is record 0x06. Check found before using slot.
    const EsignKeySlotMatch match =
        Card::FindEsignKeySlotByPrivateKeyId(s37.t.Profile()->GetEsignKeySlots(kEsignKeyTypeRsa2048), 0x0F13);
    ASSERT_TRUE(match.found);
    EXPECT_EQ(match.slot.keyNumber, 0x13);
    EXPECT_EQ(match.slot.recordNumber, 0x06);
    EXPECT_TRUE(s37.t.Profile()->GetEsignKeySlots(0x11).empty());

    // Type 2 has no eSign application, yet the call is allowed and gives an empty table. GetCard
    // does not return the profile's own class, hence the cast.
    TestPair plain = MakePair(2, Image(2));
    EXPECT_TRUE(static_cast<StarcosCard*>(plain.pair->GetCard())->GetEsignKeySlots(kEsignKeyTypeRsa2048).empty());
}

// On 3.5 eSign the count comes from the card's key descriptions and not from the key records. The
// full image shows the difference: it has only one used private key record, and still no slot is
// free.
TEST(StarcosCardEsignSlots, FreeSlotsFromTheKeyDescriptions35)
{
    EsignFixture empty(3, "in-use");
    EXPECT_EQ(empty.FreeSlots(kEsignKeyTypeRsa2048), 2u);
    EsignFixture full(3, "esign-full");
    EXPECT_EQ(full.FreeSlots(kEsignKeyTypeRsa2048), 0u);
    // Full slots: 128 before any key record is written.
    List<CardPrivateKeyRecord>* keys = full.t.pair->GetPrivateKeyList(false);
    ASSERT_NE(keys, nullptr);
    const uint32_t before = keys->Count();
    // The vector's size is kept as well as the list count, because the list lives on the host and
    // could stay the same while the card file changes.
    const size_t recordsBefore = FileAt(full.t.card, {0x3F50, 0x3F10, 0x5690})->records.size();
    EXPECT_EQ(full.Generate(kEsignRsa2048), ERR_ESIGN_NO_FREE_SLOT);
    EXPECT_EQ(keys->Count(), before);
    size_t used = 0;
    // A first byte of 0x01 marks a record in use. Empty records are tested first so that record[0]
    // is never read from an empty vector.
    for (const CardSim::Bytes& record : FileAt(full.t.card, {0x3F50, 0x3F10, 0x5690})->records)
        used += !record.empty() && record[0] == 0x01;
    // The record file may grow by one entry, as long as that entry is not marked as used. The
    // check that follows therefore decides whether a key record was written.
    EXPECT_LE(FileAt(full.t.card, {0x3F50, 0x3F10, 0x5690})->records.size(), recordsBefore + 1);
    EXPECT_EQ(used, 1u);
}

TEST(StarcosCardEsignSlots, MalformedKeyDescriptionIs117)
{
    // The samples differ in their tail, where 8A, a one-byte length and the status belong. The
    // first has 8A with length 02, the second has 82 in place of 8A, and the third ends before any
    // such entry.
    for (const char* record : {"830104C001048A02000C", "830104C0010482010C", "830104C00104"}) {
        SCOPED_TRACE(record);
        EsignFixture f(3, "in-use");
        // The record is replaced after the card has been opened and logged in, so the test also
        // shows that the count reads the descriptions at the time of the call.
        FileAt(f.t.card, {0x0604, 0x0013})->records[0] = CardSim::FromHex(record);
        // The 7s must survive: a failing count leaves the caller's array as it was.
        uint32_t counts[2] = {7, 7};
        EXPECT_EQ(f.t.pair->GetFreeEsignSlotCount(kEsignKeyTypeRsa2048, counts), ERR_CARD_DATA_INVALID);
        EXPECT_EQ(counts[0], 7u);
    }
}

// On 3.7 a slot counts as taken when a key record on the host's list names its id and carries the
// eSign flag. No key is generated here, and adding a list entry alone changes the count.
TEST(StarcosCardEsignSlots, FreeSlotsFromTheRecords37)
{
    EsignFixture f(4, "in-use");
    EXPECT_EQ(f.FreeSlots(kEsignKeyTypeRsa2048), 4u);
    EXPECT_EQ(f.FreeSlots(kEsignKeyTypeRsa4096), 2u);
    EXPECT_EQ(f.FreeSlots(kEsignKeyTypeEcc), 4u);
    // A record that names a slot's id takes it only with the eSign flag.
    List<CardPublicKeyRecord>* keys = f.t.pair->GetPublicKeyList(false);
    ASSERT_NE(keys, nullptr);
    CardPublicKeyRecord named(f.t.Profile());
    // 0x0E15 is the public id of the slot with key number 0x15, one of the two RSA 4096 slots. A
    // public record without a private partner is enough to take the slot, so the count falls from
    // 2 to 1.
    named.SetObjectId(0x0E15);
    keys->Add(named);
    EXPECT_EQ(f.FreeSlots(kEsignKeyTypeRsa4096), 2u);
    named.common.flags = 0x80;
    keys->Add(named);
    EXPECT_EQ(f.FreeSlots(kEsignKeyTypeRsa4096), 1u);
}

TEST(StarcosCardEsignSlots, FullCard37RefusesEveryKeyTypeWith128)
{
    // Every slot's key has its pair of records: no slot of any type is free.
    EsignFixture f(4, "esign-full");
    // Counts records in use in the file with the given id: 0x5690 holds the private key records,
    // 0x5680 the public ones.
    auto used = [&](uint16_t fid) {
        size_t count = 0;
        for (const CardSim::Bytes& record : FileAt(f.t.card, {0x3F50, 0x3F10, fid})->records)
            count += !record.empty() && record[0] == 0x01;
        return count;
    };
    const size_t privateRecords = used(0x5690);
    const size_t publicRecords = used(0x5680);
    // Ten slots, 4 for RSA 2048, 2 for RSA 4096 and 4 for the curve, plus one more private key
    // that sits in no slot.
    EXPECT_EQ(privateRecords, 11u);
    const std::pair<uint8_t, uint32_t> kinds[] = {
        {kEsignKeyTypeRsa2048, kEsignRsa2048}, {kEsignKeyTypeRsa4096, kEsignRsa4096}, {kEsignKeyTypeEcc, kEsignEcc}};
    for (const auto& [keyType, flags] : kinds) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << flags);
        EXPECT_EQ(f.FreeSlots(keyType), 0u);
        EXPECT_EQ(f.Generate(flags), ERR_ESIGN_NO_FREE_SLOT);
    }
    // Counted again after all three refusals, so a record written by any of them would show up
    // here.
    EXPECT_EQ(used(0x5690), privateRecords);
    EXPECT_EQ(used(0x5680), publicRecords);
}

TEST(StarcosCardEsignSlots, RefusalsBeforeAnyCommand)
{
    struct Case {
        int type;
        uint32_t flags;
        bool material;
    };
    // Apart from the case with key material, each value is one bit away from an accepted one: 0x90
    // is 0xB0 without 0x20, 0xB8 adds 0x08, 0x1B0 adds 0x100, 0xA0 drops 0x10, and 0x2B0 adds
    // 0x200. A refusal can thus be put down to that one bit.
    const Case cases[] = {
        {3, 0x90, false},        // no RSA 2048
        {3, 0xB8, false},        // key exchange
        {3, 0x1B0, false},       // the authority's application
        {3, 0xA0, false},        // no signature flag
        {3, kEsignRsa2048, true}, // key material given
        {4, 0x90, false},        // neither RSA size
        {4, 0x2B0, false},       // elliptic curve with RSA 2048
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " 0x" << std::hex << c.flags);
        EsignFixture f(c.type, "in-use");
        // Opening and logging in have already filled the log, so "no command" means that its size
        // stays the same, not that it is empty.
        const size_t before = f.t.LogSize();
        CardPrivateKeyRecord* p = nullptr;
        CardPublicKeyRecord* q = nullptr;
        int32_t result = 0;
        // Same choice of overload as in EsignFixture::Generate, written out here because that
        // helper always passes null key material. 0x2B0 contains 0x200 and so takes the curve
        // path.
        if (c.flags & 0x200) {
            KeyPairRequest request;
            request.Clear(1);
            result = f.t.Profile()->GenerateKeyPairEsign(f.container, c.flags, &p, &q, request);
        } else {
            RsaPrivateKeyData material;
            result = f.t.Profile()->GenerateKeyPairEsign(f.container, c.flags, &p, &q,
                                                         c.material ? &material : nullptr);
        }
        EXPECT_EQ(result, ERR_INVALID_PARAMETER);
        EXPECT_EQ(f.t.LogSize(), before);
        EXPECT_EQ(p, nullptr);
    }
    // An unknown curve code.
    EsignFixture f(4, "in-use");
    KeyPairRequest request;
    // The flags are valid for this profile, so only the curve code can cause the refusal.
    request.Clear(7);
    CardPrivateKeyRecord* p = nullptr;
    CardPublicKeyRecord* q = nullptr;
    const size_t before = f.t.LogSize();
    EXPECT_EQ(f.t.Profile()->GenerateKeyPairEsign(f.container, kEsignEcc, &p, &q, request), ERR_INVALID_PARAMETER);
    EXPECT_EQ(f.t.LogSize(), before);
    // No eSign slots on the other profiles.
    EsignFixture plain(2, "in-use");
    EXPECT_EQ(plain.Generate(kEsignRsa2048), ERR_NOT_SUPPORTED);
    // TerminateEsignKey also takes key records by pointer. The cast spells out that the overload
    // for a key number is meant.
    EXPECT_EQ(plain.t.Profile()->TerminateEsignKey(static_cast<uint8_t>(0x04)), ERR_NOT_SUPPORTED);
}

TEST(StarcosCardEsignSlots, Esign35FillsBothSlotsAndSignsWithThem)
{
    EsignFixture f(3, "in-use");
    CardPrivateKeyRecord* p = nullptr;
    CardPublicKeyRecord* q = nullptr;
    const size_t before = f.t.LogSize();
    ASSERT_EQ(f.Generate(kEsignRsa2048, &p, &q), OK);
    // INS 22 is MANAGE SECURITY ENVIRONMENT, which names key number 04 for the generation. The
    // expected text stops in the middle of a byte and leaves the last digit open. These three
    // checks show that the commands were sent after the mark, not in which order.
    EXPECT_TRUE(f.t.Sent("002241B605840380040", before));
    EXPECT_TRUE(f.t.Sent("002241A4058403003900", before));
    EXPECT_TRUE(f.t.SentSecured("00460200", before));
    // The two halves of a slot's pair have ids 0x100 apart, 0x0F01 and 0x0E01, and share one set
    // id, by which deletion later recognises them as a pair.
    EXPECT_EQ(p->GetObjectId(), 0x0F01u);
    EXPECT_EQ(q->GetObjectId(), 0x0E01u);
    // The private record carries 0x02 on top of the requested flags: 0xB0 becomes 0xB2.
    EXPECT_EQ(p->common.flags, kEsignRsa2048 | 0x02);
    // The access class follows the slot: 4 for the first, 5 for the second.
    EXPECT_EQ(p->common.accessClass, 4);
    EXPECT_EQ(p->GetSetId(), q->GetSetId());
    EXPECT_EQ(p->keyLength, 256u);
    // The number in the default label is the record number, not the slot or key number.
    EXPECT_EQ(p->GetLabel(), L"Key pair #" + std::to_wstring(p->recordNumber));
    // Record 1 describes the first slot and record 4 the second. The first has gone to 0x05 while
    // the second still reads 0x0C, so one of two slots is left.
    EXPECT_EQ(f.SlotStatus(0x01), 0x05);
    EXPECT_EQ(f.SlotStatus(0x04), 0x0C);
    EXPECT_EQ(f.FreeSlots(kEsignKeyTypeRsa2048), 1u);

    CardPrivateKeyRecord* p2 = nullptr;
    CardPublicKeyRecord* q2 = nullptr;
    ASSERT_EQ(f.Generate(kEsignRsa2048, &p2, &q2), OK);
    EXPECT_EQ(p2->GetObjectId(), 0x0F02u);
    EXPECT_EQ(p2->common.accessClass, 5);
    EXPECT_EQ(f.SlotStatus(0x04), 0x05);
    EXPECT_EQ(f.Generate(kEsignRsa2048), ERR_ESIGN_NO_FREE_SLOT);

    // The records are on the card as written.
    List<CardPrivateKeyRecord>* reread = f.t.pair->GetPrivateKeyList(true);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->Count(), 3u);

    // The second slot's key signs; openssl verifies with its public half.
    TempDir dir;
    // The simulated card keeps the slot's key as PEM in the file named by the private id. The
    // public half is derived from that file, so the verification does not rely on the public key
    // record the generation wrote.
    CardSim::CardFile* keyFile = FileAt(f.t.card, {0x0604, 0x0F02});
    ASSERT_NE(keyFile, nullptr);
    WriteText(dir / "card.pem", keyFile->keyPem);
    ASSERT_TRUE(OpenSsl(dir, {"pkey", "-in", "card.pem", "-pubout", "-out", "pub.pem"}));
    // The fixture's login with number 1 was enough to generate. Signing is preceded by a login
    // with number 4.
    ASSERT_EQ(f.t.pair->Login(4, Text("123456"), 6, 0), OK);
    const char message[] = "signed in an eSign slot";
    HashSha256 hash;
    // The terminating zero is left out of the hash, because data.bin, written from the same text,
    // does not contain it either.
    hash.Update(Text(message), sizeof(message) - 1);
    std::vector<uint8_t> signature(256);
    // On entry the room in the buffer, on return the length of the signature, hence the resize
    // below.
    uint32_t length = 256;
    // Taken from the reread list instead of p2, so the signature is made with the record as the
    // card returned it. Index 2 is the third record, and its id is checked before use.
    CardPrivateKeyRecord* signer = f.t.pair->GetPrivateKeyList(false)->GetAt(2);
    ASSERT_NE(signer, nullptr);
    ASSERT_EQ(signer->GetObjectId(), 0x0F02u);
    ASSERT_EQ(f.t.pair->Sign(signer, &hash, signature.data(), &length, 0), OK);
    signature.resize(length);
    WriteFile(dir / "sig.bin", signature);
    WriteText(dir / "data.bin", message);
    // Without further options openssl expects PKCS #1 v1.5 padding for an RSA key, so this also
    // pins the padding the card signs with.
    EXPECT_TRUE(OpenSsl(dir, {"dgst", "-sha256", "-verify", "pub.pem", "-signature", "sig.bin", "data.bin"}));
}

TEST(StarcosCardEsignSlots, Starcos37FillsEveryKindThenRefuses)
{
    EsignFixture f(4, "in-use");
    struct Kind {
        uint32_t flags;
        uint8_t keyType;
        uint32_t slots;
        uint32_t firstId;
        // In bytes: 256 for 2048 bits, 512 for 4096 bits, and 96 for the curve key, twice 48.
        uint32_t keyLength;
    };
    // All kinds share one card. Each kind still starts with its full number of slots after the
    // earlier ones are used up, which shows that the kinds do not draw on each other's slots.
    for (const Kind& kind : {Kind{kEsignRsa2048, kEsignKeyTypeRsa2048, 4, 0x0F11, 256},
                             Kind{kEsignRsa4096, kEsignKeyTypeRsa4096, 2, 0x0F15, 512},
                             Kind{kEsignEcc, kEsignKeyTypeEcc, 4, 0x0F21, 96}}) {
        SCOPED_TRACE(kind.flags);
        for (uint32_t i = 0; i < kind.slots; ++i) {
            CardPrivateKeyRecord* p = nullptr;
            CardPublicKeyRecord* q = nullptr;
            const size_t before = f.t.LogSize();
            ASSERT_EQ(f.Generate(kind.flags, &p, &q), OK);
            // Slots are handed out in ascending order. For RSA 4096 and i = 1 the private id is
            // 0x0F16, the public id 0x0F15 - 0x100 + 1 = 0x0E16, and 2 - 1 - 1 = 0 slots remain.
            EXPECT_EQ(p->GetObjectId(), kind.firstId + i);
            EXPECT_EQ(q->GetObjectId(), kind.firstId - 0x100 + i);
            EXPECT_EQ(q->keyLength, kind.keyLength);
            EXPECT_TRUE(f.t.SentSecured("0046C400", before));
            EXPECT_EQ(f.FreeSlots(kind.keyType), kind.slots - i - 1);
        }
        EXPECT_EQ(f.Generate(kind.flags), ERR_ESIGN_NO_FREE_SLOT);
    }
    // Each generation wrote a key-generation audit record (kind 10).
    size_t generated = 0;
    // The 0x10 compared here is the record's kind byte, while the expected 10 is decimal: 4 + 2 +
    // 4 generations. The image must therefore start without any record of this kind.
    for (const CardSim::Bytes& record : FileAt(f.t.card, {0x3F50, 0x3F10, 0x56D0})->records)
        generated += !record.empty() && record[0] == 0x10;
    EXPECT_EQ(generated, 10u);
}

TEST(StarcosCardEsignSlots, TerminateFreesA35Slot)
{
    EsignFixture f(3, "esign-full");
    // Without the eSign PIN the card refuses: access denied.
    ASSERT_EQ(f.t.pair->Logout(), OK);
    EXPECT_EQ(f.t.Profile()->TerminateEsignKey(static_cast<uint8_t>(0x04)), ERR_CARD_ACCESS_DENIED);
    EXPECT_EQ(f.SlotStatus(0x01), 0x05);
    // The PIN as the drivers verify it before a deletion is enough.
    ASSERT_EQ(f.t.pair->Login(1, Text("123456"), 6, 0), OK);
    const size_t before = f.t.LogSize();
    EXPECT_EQ(f.t.Profile()->TerminateEsignKey(static_cast<uint8_t>(0x04)), OK);
    EXPECT_TRUE(f.t.Sent("00E6210007B60584038004", before));
    // Key number 04 is described by record 1, so that record turns to 0x0C. Record 4 must stay at
    // 0x05, since terminating one slot may not touch the other.
    EXPECT_EQ(f.SlotStatus(0x01), 0x0C);
    EXPECT_EQ(f.SlotStatus(0x04), 0x05);
    EXPECT_EQ(f.FreeSlots(kEsignKeyTypeRsa2048), 1u);

    // By record: the public form finds the slot by its public id.
    CardPublicKeyRecord second(f.t.Profile());
    second.SetObjectId(0x0E02);
    EXPECT_EQ(f.t.Profile()->TerminateEsignKey(&second), OK);
    EXPECT_EQ(f.SlotStatus(0x04), 0x0C);
    CardPrivateKeyRecord stranger(f.t.Profile());
    stranger.SetObjectId(0x0F09);
    EXPECT_EQ(f.t.Profile()->TerminateEsignKey(&stranger), ERR_INVALID_PARAMETER);

    f.t.pair->CloseCard();
    EXPECT_EQ(f.t.Profile()->TerminateEsignKey(static_cast<uint8_t>(0x04)), ERR_CARD_NOT_OPEN);
    // The fixture's destructor closes the card, so it is opened again here to keep the calls
    // paired.
    f.t.pair->OpenCard();
}

// Generation has succeeded on the card when reading the public key fails, so the slot has to be
// given back. Records may go only once TERMINATE has worked; otherwise a generated slot would be
// left that no record mentions.
TEST(StarcosCardEsignSlots, Esign35RollbackTerminatesBeforeTheRecordsGo)
{
    for (bool terminated : {true, false}) {
        SCOPED_TRACE(terminated);
        EsignFixture f(3, "in-use");
        // The generated public key cannot be read back.
        std::string error;
        // INS B0 is READ BINARY, and 6A82 is the status for a file that was not found.
        ASSERT_TRUE(f.t.card->Faults().Add("sw=0?B0:1:6A82", error)) << error;
        // In the second round TERMINATE (INS E6) is refused as well, with 6982, security status
        // not satisfied.
        if (!terminated) {
            ASSERT_TRUE(f.t.card->Faults().Add("sw=00E6:1:6982", error)) << error;
            ASSERT_TRUE(f.t.card->Faults().Add("ssw=00E6:1:6982", error)) << error;
        }
        CardPrivateKeyRecord* p = nullptr;
        CardPublicKeyRecord* q = nullptr;
        const size_t before = f.t.LogSize();
        EXPECT_NE(f.Generate(kEsignRsa2048, &p, &q), OK);
        EXPECT_EQ(p, nullptr);
        EXPECT_TRUE(f.t.Sent("00E6210007B60584038004", before));
        // The lists on the host drop back to the image's own pair in both rounds, even when the
        // card kept the new records. Only the rereads with true at the end show the difference: 1
        // + 1 = 2 after a refused TERMINATE.
        EXPECT_EQ(f.t.pair->GetPrivateKeyList(false)->Count(), 1u);
        EXPECT_EQ(f.t.pair->GetPublicKeyList(false)->Count(), 1u);
        // Terminated: the slot and the records are gone. Refused: the slot
        // stays generated and so do its records on the card.
        EXPECT_EQ(f.SlotStatus(0x01), terminated ? 0x0C : 0x05);
        EXPECT_EQ(f.t.pair->GetPrivateKeyList(true)->Count(), terminated ? 1u : 2u);
        EXPECT_EQ(f.t.pair->GetPublicKeyList(true)->Count(), terminated ? 1u : 2u);
    }
}

TEST(StarcosCardEsignSlots, Starcos37SlotKeysSignForOpenSsl)
{
    EsignFixture f(4, "in-use");
    for (uint32_t flags : {kEsignRsa2048, kEsignEcc}) {
        SCOPED_TRACE(flags);
        CardPrivateKeyRecord* p = nullptr;
        CardPublicKeyRecord* q = nullptr;
        ASSERT_EQ(f.Generate(flags, &p, &q), OK);
        ASSERT_NE(q->publicKey, nullptr);
        const uint32_t privateId = p->GetObjectId();
        TempDir dir;
        CardSim::CardFile* keyFile = FileAt(f.t.card, {0x0604, static_cast<uint16_t>(privateId)});
        ASSERT_NE(keyFile, nullptr);
        WriteText(dir / "card.pem", keyFile->keyPem);
        ASSERT_TRUE(OpenSsl(dir, {"pkey", "-in", "card.pem", "-pubout", "-out", "pub.pem"}));
        ASSERT_EQ(f.t.pair->Login(4, Text("123456"), 6, 0), OK);
        const char message[] = "signed in a 3.7 eSign slot";
        HashSha256 hash;
        hash.Update(Text(message), sizeof(message) - 1);
        // Room for the longest signature of the profile. The card returns 256 bytes for RSA 2048
        // and 96 for the curve, and length says which.
        std::vector<uint8_t> signature(512);
        uint32_t length = 512;
        // The last argument of Sign differs by kind: 2 for the curve key, 0 for RSA.
        ASSERT_EQ(f.t.pair->Sign(p, &hash, signature.data(), &length, (flags & 0x200) ? 2 : 0), OK);
        signature.resize(length);
        if (flags & 0x200) {
            // The card gives r || s; openssl wants DER.
            ASSERT_EQ(length, 96u);
            ECDSA_SIG* sig = ECDSA_SIG_new();
            // ECDSA_SIG_set0 takes ownership of both numbers, so they are released by
            // ECDSA_SIG_free and must not be freed on their own.
            ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), 48, nullptr), BN_bin2bn(signature.data() + 48, 48, nullptr));
            unsigned char* der = nullptr;
            // With a null pointer i2d_ECDSA_SIG allocates the output itself. The bytes are copied
            // into signature before OPENSSL_free. Their number varies, because DER drops leading
            // zero bytes and adds one when the top bit is set.
            const int size = i2d_ECDSA_SIG(sig, &der);
            signature.assign(der, der + size);
            OPENSSL_free(der);
            ECDSA_SIG_free(sig);
        }
        WriteFile(dir / "sig.bin", signature);
        WriteText(dir / "data.bin", message);
        EXPECT_TRUE(OpenSsl(dir, {"dgst", "-sha256", "-verify", "pub.pem", "-signature", "sig.bin", "data.bin"}));
    }
}
