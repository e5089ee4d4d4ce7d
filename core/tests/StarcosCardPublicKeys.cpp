// Public keys read back from the card's key files, and the removal of a
// key-pair directory, on the four profiles against simulated cards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cardsim/CardKey.h"
#include "common/CoreResult.h"
#include "core/CardPublicKey.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

// An opened in-use card, its one key pair's public record and the files of
// that pair in the card's image.
struct KeyFixture {
    TestPair t;
    // Borrowed from the pair's list. Tests change it in place to make the record disagree with the
    // file.
    CardPublicKeyRecord* record = nullptr;
    uint16_t dir = 0;
    // Looked up once in the constructor and not refreshed, so neither file pointer may be used
    // after the directory has been deleted.
    CardSim::CardFile* publicFile = nullptr;
    CardSim::CardFile* privateFile = nullptr;

    explicit KeyFixture(int type)
    {
        t = MakePair(type, Image(type));
        EXPECT_EQ(t.pair->OpenCard(), OK);
        List<CardPublicKeyRecord>* keys = t.pair->GetPublicKeyList(false);
        EXPECT_TRUE(keys != nullptr && keys->Count() == 1u);
        // Leaves the pointers null, which is why tests check them with ASSERT_NE before use.
        if (keys == nullptr || keys->Count() == 0)
            return;
        record = keys->GetAt(0);
        // The directory id is stored high byte first in the path: 0x02, 0x01 gives 0x0201.
        dir = static_cast<uint16_t>((record->dataPath[2] << 8) | record->dataPath[3]);
        publicFile = DirFile(0x0E01);
        privateFile = DirFile(0x0F01);
    }
    ~KeyFixture() { t.pair->CloseCard(); }

    // Searches the card's image anew on each call, so it returns null once the directory is gone.
    // The deletion tests depend on that.
    CardSim::CardFile* Dir() const
    {
        return t.Profile()->IsEsign() ? FileAt(t.card, {0x3F50, 0x3F20, dir}) : FileAt(t.card, {0x3F20, dir});
    }
    CardSim::CardFile* DirFile(uint16_t id) const
    {
        CardSim::CardFile* d = Dir();
        return d ? d->Child(id) : nullptr;
    }
};

class StarcosCardPublicKeys : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(StarcosCardPublicKeys, ExportGivesTheKeyOfTheCard)
{
    KeyFixture f(GetParam());
    ASSERT_NE(f.record, nullptr);
    ASSERT_NE(f.privateFile, nullptr);
    // Derived from the private key, so the expectation does not depend on the public file that the
    // export parses.
    const CardSim::PublicKeyParts expected = CardSim::CardKey::PublicOf(f.privateFile->keyPem);

    CardPublicKey* key = f.t.pair->GetCard()->GetCardPublicKey(f.record, false);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->GetKind(), CardPublicKey::KindRsa);
    const auto* rsa = static_cast<const CardPublicKeyRSA*>(key);
    EXPECT_EQ(std::vector<uint8_t>(rsa->GetModulus(), rsa->GetModulus() + rsa->GetModulusLength()),
              expected.modulus);
    EXPECT_EQ(std::vector<uint8_t>(rsa->GetExponent(), rsa->GetExponent() + rsa->GetExponentLength()),
              expected.exponent);

    // Served from the record afterwards; a refresh reads the card again.
    const size_t before = f.t.LogSize();
    // The same pointer proves that the key object was reused and not built again from equal data.
    EXPECT_EQ(f.t.pair->GetCard()->GetCardPublicKey(f.record, false), key);
    EXPECT_FALSE(f.t.Sent("00B0", before));
    // A refresh may replace the key object, so the old pointer is neither compared nor used after
    // this. 00B0 is the start of a READ BINARY command.
    EXPECT_NE(f.t.pair->GetCard()->GetCardPublicKey(f.record, true), nullptr);
    EXPECT_TRUE(f.t.Sent("00B0", before));
}

// The other file formats: a 3.7 elliptic-curve key (86 L point) and an
// imported 3.5 eSign key, whose file is the plain RSA form instead of the
// card's signed export template.
TEST(StarcosCardPublicKeyFormats, EllipticCurveAndImportedEsignKeys)
{
    {
        KeyFixture f(4);
        ASSERT_NE(f.publicFile, nullptr);
        const std::string pem = CardSim::CardKey::GenerateEcP384();
        const CardSim::PublicKeyParts parts = CardSim::CardKey::PublicOf(pem);
        f.publicFile->data = f.t.card->PublicKeyContent(parts);
        // The flag, the length and the curve must all agree with the new file content, because the
        // export checks the file against the record.
        f.record->common.flags |= 0x200;
        f.record->keyLength = 96;
        f.record->curveId = 1;
        CardPublicKey* key = f.t.pair->GetCard()->GetCardPublicKey(f.record, true);
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(key->GetKind(), CardPublicKey::KindEcc);
        const auto* ecc = static_cast<const CardPublicKeyECC*>(key);
        EXPECT_EQ(ecc->GetCurveType(), 1);
        EXPECT_EQ(std::vector<uint8_t>(ecc->GetPoint(), ecc->GetPoint() + ecc->GetPointLength()), parts.point);
        // One more than the file's real key length; the refresh must give null instead of the key
        // it read before.
        f.record->keyLength = 97;
        EXPECT_EQ(f.t.pair->GetCard()->GetCardPublicKey(f.record, true), nullptr);
    }
    {
        KeyFixture f(3);
        ASSERT_NE(f.publicFile, nullptr);
        const CardSim::PublicKeyParts parts = CardSim::CardKey::PublicOf(f.privateFile->keyPem);
        // The export template does not read as the plain form, and back.
        f.record->common.flags |= 0x04;
        // The file still holds the signed template here. Flag 0x04 alone decides which form is
        // expected; the content is not probed for the other one.
        EXPECT_EQ(f.t.pair->GetCard()->GetCardPublicKey(f.record, true), nullptr);
        // Tag 81, then 82 announcing a two-byte length, 0x0100 = 256 modulus bytes. The exponent
        // follows in the same way under tag 82 with length 0x0003.
        CardSim::Bytes plain = {0x81, 0x82, 0x01, 0x00};
        plain.insert(plain.end(), parts.modulus.begin(), parts.modulus.end());
        plain.insert(plain.end(), {0x82, 0x82, 0x00, 0x03});
        plain.insert(plain.end(), parts.exponent.begin(), parts.exponent.end());
        // Keeps the file at its former size, so the parser must also accept zeros after the
        // exponent.
        plain.resize(f.publicFile->data.size(), 0x00);
        f.publicFile->data = plain;
        CardPublicKey* key = f.t.pair->GetCard()->GetCardPublicKey(f.record, true);
        ASSERT_NE(key, nullptr);
        const auto* rsa = static_cast<const CardPublicKeyRSA*>(key);
        EXPECT_EQ(std::vector<uint8_t>(rsa->GetModulus(), rsa->GetModulus() + rsa->GetModulusLength()),
                  parts.modulus);
        // Now the plain form is in the file while the record asks for the template, the reverse of
        // the first check.
        f.record->common.flags &= ~0x04u;
        EXPECT_EQ(f.t.pair->GetCard()->GetCardPublicKey(f.record, true), nullptr);
    }
}

TEST_P(StarcosCardPublicKeys, FileNotAsRecordedIsInvalidData)
{
    const int type = GetParam();
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*damage)(CardSim::CardFile* file, CardPublicKeyRecord* record);
    };
    // The first two cases change the record and leave the file intact, the others do the opposite.
    // XOR with 0x40 changes the tag whatever its value is, so one case fits the file formats of
    // all four profiles.
    const Case cases[] = {
        {"record says another modulus length", [](CardSim::CardFile*, CardPublicKeyRecord* r) { r->keyLength = 128; }},
        {"record says another exponent length",
         [](CardSim::CardFile*, CardPublicKeyRecord* r) { r->exponentLength = 4; }},
        {"wrong first tag", [](CardSim::CardFile* file, CardPublicKeyRecord*) { file->data[0] ^= 0x40; }},
        {"empty file", [](CardSim::CardFile* file, CardPublicKeyRecord*) { file->data.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new card for each case, so that one case's damage does not reach the next.
        KeyFixture f(type);
        ASSERT_NE(f.publicFile, nullptr);
        c.damage(f.publicFile, f.record);
        StarcosCard* card = f.t.Profile();
        // Adds a second open to that of the fixture; the Close at the end of the loop body
        // balances it.
        ASSERT_EQ(card->Open(), OK);
        EXPECT_EQ(card->ExportCardPublicKey(f.record, 0), ERR_CARD_DATA_INVALID);
        // A failed export must not leave a partly filled key on the record, where a later call
        // would take it as cached.
        EXPECT_EQ(f.record->publicKey, nullptr);
        card->Close();
    }
}

TEST_P(StarcosCardPublicKeys, ExportNeedsAnOpenCard)
{
    KeyFixture f(GetParam());
    ASSERT_NE(f.record, nullptr);
    // Gives back the fixture's only open. The card is opened again at the end so that the
    // destructor's CloseCard has something to match.
    f.t.pair->CloseCard();
    const size_t before = f.t.LogSize();
    EXPECT_EQ(f.t.Profile()->ExportCardPublicKey(f.record, 0), ERR_CARD_NOT_OPEN);
    EXPECT_EQ(f.t.LogSize(), before);
    EXPECT_EQ(f.t.pair->OpenCard(), OK);
}

TEST_P(StarcosCardPublicKeys, DeleteKeyPairDfRemovesTheDirectory)
{
    KeyFixture f(GetParam());
    ASSERT_NE(f.Dir(), nullptr);
    StarcosCard* card = f.t.Profile();
    ASSERT_EQ(f.t.pair->Login(1, reinterpret_cast<const uint8_t*>("123456"), 6, 0), OK);
    ASSERT_EQ(card->Open(), OK);
    // 3.7 deletes only under secure messaging, which its callers set up first.
    if (GetParam() == 4) {
        ASSERT_EQ(card->Authenticate(), OK);
    }
    char expected[32];
    // A DELETE FILE command with a two-byte file id as its data: directory 0x0201 gives
    // 00E40100020201.
    std::snprintf(expected, sizeof(expected), "00E4010002%04X", f.dir);
    const size_t before = f.t.LogSize();
    EXPECT_EQ(card->DeleteKeyPairDf(f.dir), OK);
    EXPECT_TRUE(f.t.Sent(expected, before));
    EXPECT_EQ(f.Dir(), nullptr);
    card->Close();
}

TEST_P(StarcosCardPublicKeys, DeleteKeyPairDfRefusals)
{
    const int type = GetParam();
    {
        KeyFixture f(type);
        f.t.pair->CloseCard();
        EXPECT_EQ(f.t.Profile()->DeleteKeyPairDf(f.dir), ERR_CARD_NOT_OPEN);
        EXPECT_EQ(f.t.pair->OpenCard(), OK);
    }
    struct Case {
        const char* fault;
        int32_t result;
    };
    // The fault makes the card answer the delete command with the given status word. 6982
    // (security status not satisfied) has its own result; 6A82 (file not found) ends in the
    // general failure code.
    for (const Case& c : {Case{"sw=00E40100:1:6982", ERR_CARD_ACCESS_DENIED}, Case{"sw=00E40100:1:6A82", ERR_SCARD_FCE_FAILED}}) {
        SCOPED_TRACE(c.fault);
        KeyFixture f(type);
        std::string error;
        ASSERT_TRUE(f.t.card->Faults().Add(c.fault, error)) << error;
        StarcosCard* card = f.t.Profile();
        ASSERT_EQ(card->Open(), OK);
        EXPECT_EQ(card->DeleteKeyPairDf(f.dir), c.result);
        // After a refused command the directory must still be in the image.
        EXPECT_NE(f.Dir(), nullptr);
        card->Close();
    }
}

// The values are the card types handed to MakePair and Image; 3 and 4 are the eSign profiles.
INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardPublicKeys, ::testing::Values(1, 2, 3, 4));
