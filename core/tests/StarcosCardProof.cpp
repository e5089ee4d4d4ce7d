// Key-origin proofs of the four profiles against simulated cards: the
// cryptograms equal what `openssl dgst -sha256` and `openssl enc` compute
// under the test proof keys, 3.0 and 3.5 give the same proof for the same
// card and key, 3.7 tells eSign keys from the others, 3.5 eSign hands out
// the card's own public-key file, and refusals come before any cipher work.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/OpenSslCli.h"
#include "cardsim/CardKey.h"
#include "common/CoreResult.h"
#include "core/CardInfo.h"
#include "core/ProofKeys.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;
using TestSupport::OpenSsl;
using TestSupport::ReadFileBytes;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

using Bytes = std::vector<uint8_t>;

// Test values only: the proof keys of the simulated-card harness.
const char kTripleDesKey[] = "0123456789ABCDEFFEDCBA9876543210";
// Both 3.7 keys are 64 hex digits, so 32 bytes, the size -aes-256-cbc takes. They differ, so a
// proof made under the wrong one cannot match the expected cryptogram.
const char kEsign37Key[] = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
const char kOther37Key[] = "FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100";
// Converted with FromHex, these 32 digits become the 16 bytes that the proofs carry and hash.
const char kCardNumber[] = "12345678901234567890123456789012";

// The proof keys are shared state that ComputeProof uses without being handed them, so each
// ProofFixture sets them again instead of relying on what an earlier test left.
void UseTestProofKeys()
{
    GetProofKeys().SetTripleDesKey(CardSim::FromHex(kTripleDesKey));
    GetProofKeys().SetStarcos37Keys(CardSim::FromHex(kEsign37Key), CardSim::FromHex(kOther37Key));
}

// Walks down from the master file one id at a time. A missing step turns the result into null and
// the remaining ids leave it null. The returned file belongs to the state, so tests edit it before
// moving the state into a fixture.
CardSim::CardFile* FileIn(CardSim::CardState& state, std::initializer_list<uint16_t> path)
{
    CardSim::CardFile* file = state.mf.get();
    for (uint16_t id : path)
        file = file != nullptr ? file->Child(id) : nullptr;
    return file;
}

// What the proof's cryptogram must be: the digest of the hashed bytes
// encrypted by the openssl command line (CBC, zero IV, PKCS padding).
Bytes OpenSslCryptogram(const Bytes& hashed, const std::string& cipher, const std::string& keyHex)
{
    TempDir dir;
    WriteFile(dir / "data.bin", hashed);
    // -binary writes the raw 32 digest bytes; the default hex text would be encrypted as other
    // data. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(OpenSsl(dir, {"dgst", "-sha256", "-binary", "-out", "digest.bin", "data.bin"}));
    // The IV is given in hex digits, two per byte: 32 for the 16-byte AES block, 16 for the 8-byte
    // DES block. The 32-byte digest fills whole blocks of either cipher, so the padding adds one
    // full block and the cryptogram is 48 bytes with AES and 40 with triple DES.
    const std::string iv(cipher == "-aes-256-cbc" ? 32 : 16, '0');
    EXPECT_TRUE(OpenSsl(dir, {"enc", cipher, "-K", keyHex, "-iv", iv, "-in", "digest.bin", "-out", "c.bin"}));
    return ReadFileBytes(dir / "c.bin");
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The order matters to the digest: 16 card number bytes, then modulus, then exponent, with no tags
// or lengths between them.
Bytes RsaHashed(const std::string& pem)
{
    const CardSim::PublicKeyParts parts = CardSim::CardKey::PublicOf(pem);
    return Concat({CardSim::FromHex(kCardNumber), parts.modulus, parts.exponent});
}

// The image's own key pair: the public record and the private key's PEM.
struct ProofFixture {
    TestPair t;
    // Borrowed from the pair's public key list, not owned. It stays null when no ordinary key is
    // found.
    CardPublicKeyRecord* key = nullptr;
    // Stays empty when the private key file is not found, which then shows up as a failure in
    // RsaHashed or in the comparison.
    std::string pem;

    // Leaves the card open for the life of the fixture; the destructor gives that open back.
    // Failures are reported with EXPECT because ASSERT does not compile in a constructor.
    explicit ProofFixture(int type, CardSim::CardState state)
    {
        UseTestProofKeys();
        t = MakePair(type, std::move(state));
        EXPECT_EQ(t.pair->OpenCard(), OK);
        // The card's one key outside the eSign slots.
        List<CardPublicKeyRecord>* keys = t.pair->GetPublicKeyList(false);
        uint32_t id = 0;
        int plainKeys = 0;
        for (CardPublicKeyRecord* k = keys != nullptr ? keys->GetFirst(&id) : nullptr; k != nullptr;
             k = keys->GetNext(&id)) {
            // Bit 0x80 marks keys of the eSign slots: it is set in 0xB0 and 0x290, the flags of
            // the slot records below, and clear in an ordinary key's flags such as 0x28.
            if (!(k->common.flags & 0x80)) {
                key = k;
                ++plainKeys;
            }
        }
        EXPECT_EQ(plainKeys, 1);
        if (key == nullptr)
            return;
        // Bytes 2 and 3 of the path hold the key-pair directory, high byte first: 0x02, 0x01 gives
        // 0x0201.
        const uint16_t df = static_cast<uint16_t>((key->dataPath[2] << 8) | key->dataPath[3]);
        // Types 3 and 4 keep the tree under 3F50, the others directly under the master file. In
        // the key-pair directory 0F01 is the private key file and 0E01 the public one.
        CardSim::CardFile* file =
            type >= 3 ? FileAt(t.card, {0x3F50, 0x3F20, df, 0x0F01}) : FileAt(t.card, {0x3F20, df, 0x0F01});
        if (file != nullptr)
            pem = file->keyPem;
    }
    ~ProofFixture() { t.pair->CloseCard(); }

    Bytes Proof(CardPublicKeyRecord* record, int32_t* result, uint32_t capacity = 1024)
    {
        // Filling with 0xEE makes a byte that ComputeProof counts but does not write stand out;
        // with zeros it could pass for padding in the name field.
        Bytes proof(capacity, 0xEE);
        uint32_t length = capacity;
        *result = t.pair->ComputeProof(record, proof.data(), &length);
        // ComputeProof replaces the capacity in length with the size used, so the result is cut to
        // that. On an error the returned vector is empty.
        proof.resize(*result == OK ? length : 0);
        return proof;
    }

    // A record for the key of an eSign slot, as generation writes it.
    CardPublicKeyRecord SlotRecord(uint32_t publicId, uint32_t flags)
    {
        CardPublicKeyRecord record(t.Profile());
        record.common.cardType = t.Profile()->GetCardType();
        record.SetObjectId(publicId);
        record.common.flags = flags;
        // The eSign application 0604 followed by the file id, high byte first: 0x0E11 gives 06 04
        // 0E 11 00 00.
        const uint8_t path[6] = {0x06, 0x04, static_cast<uint8_t>(publicId >> 8), static_cast<uint8_t>(publicId), 0,
                                 0};
        std::memcpy(record.dataPath, path, sizeof(path));
        // Bit 0x200 selects an elliptic-curve key. Lengths are in bytes: 96 is two 48-byte P-384
        // coordinates, 256 is a 2048-bit RSA modulus, which goes with a 3-byte exponent.
        record.keyLength = (flags & 0x200) ? 96 : 256;
        record.exponentLength = (flags & 0x200) ? 0 : 3;
        record.curveId = (flags & 0x200) ? 1 : 0;
        return record;
    }
};

// The card's product name, its NUL and zeros in the 24-byte field.
Bytes NameField(TestPair& t)
{
    // At most 23 characters are copied, so the last of the 24 bytes stays zero even for a name
    // that fills the field.
    const CardInfo* info = t.pair->GetCardInfo(false);
    Bytes field(24, 0x00);
    if (info != nullptr)
        std::memcpy(field.data(), info->cardName, strnlen(info->cardName, 23));
    return field;
}

} // namespace

TEST(StarcosCardProof, Format1SameOn30And35AndEqualToOpenSsl)
{
    // The 3.5 card gets the 3.0 card's key pair.
    CardSim::CardState state30 = Image(1);
    CardSim::CardState state35 = Image(2);
    CardSim::CardFile* dir30 = FileIn(state30, {0x3F20, 0x0201});
    CardSim::CardFile* dir35 = FileIn(state35, {0x3F20, 0x0201});
    ASSERT_TRUE(dir30 != nullptr && dir35 != nullptr);
    // Both halves of the pair are copied: the card's proof rests on the public file, while the
    // expected value is derived from the private key's PEM. Copying one alone would make the two
    // disagree.
    dir35->Child(0x0E01)->data = dir30->Child(0x0E01)->data;
    dir35->Child(0x0F01)->keyPem = dir30->Child(0x0F01)->keyPem;

    ProofFixture f30(1, std::move(state30));
    ProofFixture f35(2, std::move(state35));
    int32_t result = 0;
    const Bytes proof30 = f30.Proof(f30.key, &result);
    ASSERT_EQ(result, OK);
    const Bytes proof35 = f35.Proof(f35.key, &result);
    ASSERT_EQ(result, OK);
    // 58 is 2 format bytes, 16 card number bytes and a 40-byte cryptogram.
    ASSERT_EQ(proof30.size(), 58u);
    EXPECT_EQ(proof30, proof35);

    // The test key has 16 bytes but des-ede3 takes 24, so its first 8 bytes (16 hex digits) are
    // repeated at the end. This is two-key triple DES, with the first key used again as the third.
    const Bytes expected = Concat(
        {{0x2A, 0x01},
         CardSim::FromHex(kCardNumber),
         OpenSslCryptogram(RsaHashed(f30.pem), "-des-ede3-cbc",
                           std::string(kTripleDesKey) + std::string(kTripleDesKey, 16))});
    EXPECT_EQ(CardSim::ToHex(proof30), CardSim::ToHex(expected));
}

TEST(StarcosCardProof, Format3TellsEsignKeysFromTheOthers)
{
    // Slot 11 of the eSign application holds the same public key as the
    // card's ordinary key pair.
    CardSim::CardState state = Image(4);
    CardSim::CardFile* ordinary = FileIn(state, {0x3F50, 0x3F20, 0x0201, 0x0E01});
    CardSim::CardFile* slot = FileIn(state, {0x0604, 0x0E11});
    ASSERT_TRUE(ordinary != nullptr && slot != nullptr);
    ASSERT_EQ(slot->data.size(), ordinary->data.size());
    // With equal public key data the hashed bytes are equal too, so the two proofs can differ only
    // through the kind byte and the AES key chosen. It also lets f.pem serve for both expected
    // values.
    slot->data = ordinary->data;
    ProofFixture f(4, std::move(state));
    // Done before the slot's key is used. An ordinary key's proof succeeds without this call, as
    // NoConfiguredKeyFails shows for type 4.
    ASSERT_EQ(f.t.Profile()->Authenticate(), OK);

    int32_t result = 0;
    const Bytes plain = f.Proof(f.key, &result);
    ASSERT_EQ(result, OK);
    CardPublicKeyRecord esignRecord = f.SlotRecord(0x0E11, 0xB0);
    const Bytes esign = f.Proof(&esignRecord, &result);
    ASSERT_EQ(result, OK);
    // 91 is 2 format bytes, 24 name bytes, 1 kind byte, 16 card number bytes and a 48-byte
    // cryptogram.
    ASSERT_EQ(plain.size(), 91u);
    ASSERT_EQ(esign.size(), 91u);

    const Bytes head = Concat({{0x2A, 0x03}, NameField(f.t)});
    const Bytes number = CardSim::FromHex(kCardNumber);
    const Bytes hashed = RsaHashed(f.pem);
    EXPECT_EQ(CardSim::ToHex(plain),
              CardSim::ToHex(Concat({head, {0x01}, number, OpenSslCryptogram(hashed, "-aes-256-cbc", kOther37Key)})));
    EXPECT_EQ(CardSim::ToHex(esign),
              CardSim::ToHex(Concat({head, {0x02}, number, OpenSslCryptogram(hashed, "-aes-256-cbc", kEsign37Key)})));
}

TEST(StarcosCardProof, Format3OfAnEllipticCurveKey)
{
    ProofFixture f(4, Image(4, "esign-full"));
    ASSERT_EQ(f.t.Profile()->Authenticate(), OK);
    // The card's own record of the slot key.
    CardPublicKeyRecord* record = nullptr;
    List<CardPublicKeyRecord>* keys = f.t.pair->GetPublicKeyList(false);
    uint32_t id = 0;
    for (CardPublicKeyRecord* k = keys->GetFirst(&id); k != nullptr; k = keys->GetNext(&id))
        if (k->GetObjectId() == 0x0E21)
            record = k;
    ASSERT_NE(record, nullptr);
    // 0x290 contains 0x200 for the elliptic curve and 0x80 for the eSign slot.
    EXPECT_EQ(record->common.flags, 0x290u);
    int32_t result = 0;
    const Bytes proof = f.Proof(record, &result);
    ASSERT_EQ(result, OK);
    const CardSim::PublicKeyParts parts = CardSim::CardKey::PublicOf(FileAt(f.t.card, {0x0604, 0x0F21})->keyPem);
    // Unlike the RSA form, a byte 0x01 stands between the card number and the point.
    const Bytes hashed = Concat({CardSim::FromHex(kCardNumber), {0x01}, parts.point});
    EXPECT_EQ(CardSim::ToHex(proof),
              CardSim::ToHex(Concat({{0x2A, 0x03}, NameField(f.t), {0x02}, CardSim::FromHex(kCardNumber),
                                     OpenSslCryptogram(hashed, "-aes-256-cbc", kEsign37Key)})));
}

TEST(StarcosCardProof, Format2CarriesThePublicKeyFile)
{
    ProofFixture f(3, Image(3, "esign-full"));
    int32_t result = 0;
    const uint16_t df = static_cast<uint16_t>((f.key->dataPath[2] << 8) | f.key->dataPath[3]);
    const Bytes file = FileAt(f.t.card, {0x3F50, 0x3F20, df, 0x0E01})->data;
    const Bytes proof = f.Proof(f.key, &result);
    ASSERT_EQ(result, OK);
    EXPECT_EQ(CardSim::ToHex(proof),
              CardSim::ToHex(Concat({{0x2A, 0x02}, NameField(f.t), {0x01}, CardSim::FromHex(kCardNumber), file})));

    // The key of eSign slot 04 (file 0E01 of the eSign application).
    CardPublicKeyRecord esignRecord = f.SlotRecord(0x0E01, 0xB0);
    const Bytes slotFile = FileAt(f.t.card, {0x0604, 0x0E01})->data;
    const Bytes esign = f.Proof(&esignRecord, &result);
    ASSERT_EQ(result, OK);
    EXPECT_EQ(CardSim::ToHex(esign), CardSim::ToHex(Concat({{0x2A, 0x02}, NameField(f.t), {0x02},
                                                            CardSim::FromHex(kCardNumber), slotFile})));

    // Room for the header but not for the file: the length it needs.
    Bytes small(580);
    uint32_t length = 580;
    EXPECT_EQ(f.t.pair->ComputeProof(f.key, small.data(), &length), ERR_BUFFER_TOO_SMALL);
    // The header is 2 + 24 + 1 + 16 = 43 bytes. On this error length returns the full size, so a
    // caller can allocate and try again.
    EXPECT_EQ(length, 43u + file.size());
}

TEST(StarcosCardProof, RefusalsAndCapacities)
{
    struct Case {
        int type;
        uint32_t capacity;
        uint32_t needed;
    };
    // Types 1, 2 and 4 are offered one byte too few. For type 3 the needed 698 is the 43-byte
    // header and a 655-byte key file.
    for (const Case& c : {Case{1, 57, 58}, Case{2, 57, 58}, Case{3, 569, 698}, Case{4, 90, 91}}) {
        SCOPED_TRACE(c.type);
        ProofFixture f(c.type, Image(c.type));
        ASSERT_NE(f.key, nullptr);
        Bytes proof(1024);
        uint32_t length = c.capacity;
        // None of the calls below may add to the card's log, not even for type 3, whose needed
        // size depends on a file on the card.
        const size_t before = f.t.LogSize();
        EXPECT_EQ(f.t.pair->ComputeProof(f.key, proof.data(), &length), ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, c.needed);
        // An imported key has no proof, whatever the capacity.
        CardPublicKeyRecord imported = *f.key;
        imported.common.flags |= 0x04;
        // A capacity of 1 is too small as well, so getting ERR_OPERATION_NOT_ALLOWED proves that
        // the imported flag is tested before the size. The length must then come back unchanged.
        length = 1;
        EXPECT_EQ(f.t.pair->ComputeProof(&imported, proof.data(), &length), ERR_OPERATION_NOT_ALLOWED);
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(f.t.pair->ComputeProof(nullptr, proof.data(), &length), ERR_INVALID_PARAMETER);
        EXPECT_EQ(f.t.pair->ComputeProof(f.key, nullptr, &length), ERR_INVALID_PARAMETER);
        EXPECT_EQ(f.t.LogSize(), before);
    }
}

TEST(StarcosCardProof, NoConfiguredKeyFails)
{
    for (int type : {2, 4}) {
        SCOPED_TRACE(type);
        ProofFixture f(type, Image(type));
        // The keys are cleared after the fixture is built, since its constructor sets them.
        GetProofKeys().SetTripleDesKey({});
        // Type 4 keeps its eSign key and loses the other one: an ordinary key must fail here and
        // not fall back to the eSign key.
        GetProofKeys().SetStarcos37Keys(CardSim::FromHex(kEsign37Key), {});
        Bytes proof(128);
        uint32_t length = 128;
        EXPECT_EQ(f.t.pair->ComputeProof(f.key, proof.data(), &length), ERR_OPERATION_FAILED);
        // The same open card then succeeds, so the failure came from the missing key alone. This
        // also leaves the shared keys set for later tests.
        UseTestProofKeys();
        length = 128;
        EXPECT_EQ(f.t.pair->ComputeProof(f.key, proof.data(), &length), OK);
    }
}
