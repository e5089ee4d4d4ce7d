/*
 * Checks how a card object links its cached records and what its base operations answer, with
 * FakeCard counting the calls that reach it. The tests fill the record lists and then ask the
 * finders to join them. A container id leads to the container with that object id, a set id pairs
 * a private key with its public key, and the key value pairs a certificate with a public key.
 * Records with number 0 are not on the card and are passed over. The free-space test alone sends a
 * command, through a simulated reader.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <type_traits>

#include "common/CoreResult.h"
#include "core/Certificate.h"
#include "core/RsaPublicKey.h"
#include "support/FakeCard.h"
#include "support/ScriptedConnection.h"
#include "testsupport/SimulatedReaders.h"

using namespace Tarnel::Core;
using testsupport::Bytes;
using testsupport::FakeCard;
using testsupport::Hex;

namespace {

// The card type comes before the label because SetLabel takes its length limit from it.
CardContainerRecord Container(uint8_t number, uint32_t id, const char* label = "", uint32_t kind = 0)
{
    CardContainerRecord record;
    record.common.cardType = 2;
    record.recordNumber = number;
    record.SetObjectId(id);
    record.SetLabel(label);
    record.containerKind = kind;
    return record;
}

// Builds a record that belongs to a container. The set id ties the two halves of a key pair
// together.
template <typename T>
T KeyRecord(uint8_t number, uint32_t container, uint32_t setId, uint32_t flags)
{
    T record;
    record.recordNumber = number;
    record.SetContainerId(container);
    // A file storage record gets no set id, so the argument is ignored for it. The condition is
    // resolved at compile time, and the call is not compiled for that type.
    if constexpr (!std::is_same_v<T, CardFileStorageRecord>)
        record.SetSetId(setId);
    record.common.flags = flags;
    return record;
}

// A self-signed certificate over a fresh RSA key, as DER.
Bytes SelfSignedCertificate()
{
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* x509 = X509_new();
    // The field counts from zero, so 2 means an X.509 version 3 certificate.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    // This points into the certificate and is freed with it. Using the same name as issuer below
    // makes the certificate self-issued.
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Card Test"), -1, -1,
                               0);
    X509_set_issuer_name(x509, name);
    X509_set_pubkey(x509, key);
    // The signature covers the names, dates and public key, so signing has to come after they are
    // set.
    X509_sign(x509, key, EVP_sha256());
    // A null pointer makes i2d_X509 allocate the buffer itself. The bytes are copied out before it
    // is released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(x509, &der);
    Bytes out(der, der + length);
    OPENSSL_free(der);
    X509_free(x509);
    EVP_PKEY_free(key);
    return out;
}

} // namespace

TEST(CardTest, CountingFindersHonourCapacityAndStoredRecords)
{
    FakeCard card(CardTypeStarcos35, nullptr);
    card.Containers().Add(Container(1, 0x100));
    for (uint8_t n = 1; n <= 3; ++n)
        card.PublicKeys().Add(KeyRecord<CardPublicKeyRecord>(n, 0x100, n, 0x10));
    card.PublicKeys().Add(KeyRecord<CardPublicKeyRecord>(0, 0x100, 9, 0x10)); // not stored on the card
    card.PublicKeys().Add(KeyRecord<CardPublicKeyRecord>(5, 0x200, 5, 0x10)); // another container
    const CardContainerRecord* container = card.Containers().GetAt(0);

    CardPublicKeyRecord* found[2] = {};
    // The return value counts the matches and not the entries written: three keys match, and the
    // array of two receives the first two. With capacity 0 the call just counts.
    EXPECT_EQ(card.FindPublicKeys(container, 2, found), 3);
    EXPECT_EQ(found[0]->recordNumber, 1);
    EXPECT_EQ(found[1]->recordNumber, 2);
    EXPECT_EQ(card.FindPublicKeys(container, 0, nullptr), 3);
    // The output array may be null even when the capacity is not 0.
    EXPECT_EQ(card.FindPrivateKeys(container, 2, nullptr), 0);

    // Flag 4 marks a certificate request. One of the two storage records has it, so the request
    // finder counts 1 while the file storage finder counts both.
    CardFileStorageRecord request = KeyRecord<CardFileStorageRecord>(1, 0x100, 0, 4);
    card.FileStorages().Add(request);
    card.FileStorages().Add(KeyRecord<CardFileStorageRecord>(2, 0x100, 0, 0));
    EXPECT_EQ(card.FindCertificateRequests(container, 4, nullptr), 1);
    EXPECT_EQ(card.FindFileStorages(container, 4, nullptr), 2);

    // An unreadable list gives -1, which keeps a failure apart from the 0 of an empty result.
    // Finders that return a pointer give null.
    card.listsReadable = false;
    EXPECT_EQ(card.FindCertificates(container, 2, nullptr), -1);
    EXPECT_EQ(card.FindContainerOfPublicKey(found[0]), nullptr);
}

TEST(CardTest, ContainerAndPartnerFinders)
{
    FakeCard card(CardTypeStarcos35, nullptr);
    // Same object id, label and kind as the next record, but number 0. A finder that did not skip
    // it would return it first.
    card.Containers().Add(Container(0, 0x100, "Keys", 1)); // cleared record
    card.Containers().Add(Container(2, 0x100, "Keys", 1));
    card.Containers().Add(Container(3, 0x101, "keys", 2));
    // Shares container 0x101 and set id 0x77 with both public keys below. The first of these has
    // number 0, so the partner found is number 4.
    card.PrivateKeys().Add(KeyRecord<CardPrivateKeyRecord>(1, 0x101, 0x77, 0x12));
    card.PublicKeys().Add(KeyRecord<CardPublicKeyRecord>(0, 0x101, 0x77, 0x10));
    card.PublicKeys().Add(KeyRecord<CardPublicKeyRecord>(4, 0x101, 0x77, 0x10));

    const CardPrivateKeyRecord* key = card.PrivateKeys().GetAt(0);
    EXPECT_EQ(card.FindContainerOfPrivateKey(key)->recordNumber, 3);
    EXPECT_EQ(card.FindContainerOfPrivateKey(nullptr), nullptr);
    EXPECT_EQ(card.FindPublicKeyOfPrivateKey(key)->recordNumber, 4);
    EXPECT_EQ(card.FindPrivateKeyOfPublicKey(card.PublicKeys().GetAt(1))->recordNumber, 1);

    EXPECT_EQ(card.FindContainerByName(L"Keys", 1)->recordNumber, 2);
    // Record 2 has kind 1 but is spelled "Keys", and record 3 is spelled "keys" but has kind 2, so
    // neither fits.
    EXPECT_EQ(card.FindContainerByName(L"keys", 1), nullptr) << "case and kind both count";
    EXPECT_EQ(card.FindContainerByName(L"keys", 2)->recordNumber, 3);
    EXPECT_EQ(card.FindContainerByName(L"", 1), nullptr);
}

TEST(CardTest, KeyPairRecords)
{
    FakeCard card(CardTypeStarcos35, nullptr);
    card.Containers().Add(Container(1, 0x100));
    // The pair with flags 0x10 and 0x12 answers to kind 1, and the pair added later with 0x08 and
    // 0x0A to kind 2. While the first pair is alone, asking for kind 2 fails, and
    // GetAnyKeyPairRecords falls back to the pair that exists.
    card.PublicKeys().Add(KeyRecord<CardPublicKeyRecord>(1, 0x100, 0x10, 0x10));
    card.PrivateKeys().Add(KeyRecord<CardPrivateKeyRecord>(1, 0x100, 0x10, 0x12));
    const CardContainerRecord* container = card.Containers().GetAt(0);
    CardPublicKeyRecord* publicKey = nullptr;
    CardPrivateKeyRecord* privateKey = nullptr;
    EXPECT_EQ(card.GetKeyPairRecords(container, 1, &publicKey, &privateKey), OK);
    EXPECT_EQ(card.GetKeyPairRecords(container, 2, &publicKey, &privateKey), ERR_CARD_OBJECT_NOT_FOUND);
    EXPECT_EQ(card.GetAnyKeyPairRecords(container, 2, &publicKey, &privateKey), OK);
    // The pointer handed out is the entry in the card's own list, not a copy, so it must not be
    // deleted by the caller.
    EXPECT_EQ(publicKey, card.PublicKeys().GetAt(0));
    EXPECT_EQ(card.GetKeyPairRecords(nullptr, 1, &publicKey, &privateKey), ERR_INVALID_PARAMETER);

    // Kind 1 worked before this line. A public key without its private key makes the numbers
    // differ, and then even the complete pair is refused until the missing half is added.
    card.PublicKeys().Add(KeyRecord<CardPublicKeyRecord>(2, 0x100, 0x20, 0x08));
    EXPECT_EQ(card.GetKeyPairRecords(container, 1, &publicKey, &privateKey), ERR_CARD_OBJECT_NOT_FOUND)
        << "two public keys and one private key";
    card.PrivateKeys().Add(KeyRecord<CardPrivateKeyRecord>(2, 0x100, 0x20, 0x0A));
    EXPECT_EQ(card.GetKeyPairRecords(container, 2, &publicKey, &privateKey), OK);
    EXPECT_EQ(publicKey->recordNumber, 2);
    EXPECT_EQ(card.GetAnyKeyPairRecords(container, 2, &publicKey, &privateKey), OK);
}

TEST(CardTest, FreeSpaceFromTheMasterFileFcp)
{
    // The answers are FCP templates, tag 62, in which tag 85 carries the free memory. In the
    // first, 85 02 01 2C gives 0x012C, or 300. In the second, a value of 5 bytes is skipped and
    // the next tag 85 gives 7. An empty first value gives 0 although a 7 follows, and a missing
    // tag gives 0 as well. A status other than 9000 is an error and leaves the old number in
    // place.
    struct Case {
        const char* answer;
        int32_t result;
        uint32_t freeMemory;
    } cases[] = {
        {"6207 8502012C 8A0105 9000", OK, 0x012C},
        {"620A 85050102030405 850107 9000", OK, 7},
        {"6203 8A0105 9000", OK, 0},
        {"6206 8500 850107 9000", OK, 0},
        {"6209 8502012C 9000", OK, 0}, // length byte does not fit the answer
        {"6A82", ERR_SCARD_FCE_FAILED, 1234},
    };
    for (const Case& c : cases) {
        // Declared before the card, so it still exists when the card and its connection are
        // destroyed.
        TestSupport::SimulatedReaders reader;
        auto* manager = new testsupport::ScriptedManager(reader, qelwin::SCARD_PROTOCOL_T1);
        auto wsc = std::make_unique<Wsc>(manager, true, reader);
        ASSERT_EQ(wsc->Open(1000, 3), 0);
        FakeCard card(CardTypeStarcos35, nullptr, std::move(wsc));
        // A start value that no answer contains, so an untouched field can be told from one set to
        // 0.
        card.Info().freeMemory = 1234;
        // Set after Open, so the answer is there for the command that UpdateFreeSpace sends.
        reader.answers = {Hex(c.answer)};
        EXPECT_EQ(card.UpdateFreeSpace(), c.result) << c.answer;
        EXPECT_EQ(card.Info().freeMemory, c.freeMemory) << c.answer;
        // SELECT by file id for 3F00, the master file; the 04 asks for the FCP template and the
        // final 00 for an answer of any length.
        EXPECT_EQ(testsupport::ToHex(reader.sent.at(0)), "00A40004023F0000");
    }
}

TEST(CardTest, CachedDataMovesOnlyBetweenObjectsOfTheSameCard)
{
    FakeCard source(CardTypeStarcos35, nullptr);
    source.Containers().Add(Container(1, 0x100, "Keys"));
    source.Info().freeMemory = 999;
    FakeCard otherType(CardTypeStarcos37, nullptr);
    // The card types differ, so the copy is refused. Between two cards of one type both the record
    // lists and the card information are taken over.
    EXPECT_FALSE(otherType.CopyCachedData(&source));

    FakeCard target(CardTypeStarcos35, nullptr);
    EXPECT_TRUE(target.CopyCachedData(&source));
    EXPECT_EQ(target.Containers().Count(), 1u);
    EXPECT_EQ(target.Info().freeMemory, 999u);
    EXPECT_FALSE(target.CopyCachedData(nullptr));
}

TEST(CardTest, BaseOperationsOfProfilesWithoutTheFeature)
{
    FakeCard card(CardTypeStarcos30, nullptr);
    CardPrivateKeyRecord* privateKey = nullptr;
    CardPublicKeyRecord* publicKey = nullptr;
    // Kind 0x200 asks for an elliptic-curve pair, which this profile does not offer. Kind 0x10 is
    // passed on to the RSA generator, whose call is counted below.
    EXPECT_EQ(card.GenerateKeyPairOfKind(nullptr, 0x200, &privateKey, &publicKey), ERR_NOT_SUPPORTED);
    EXPECT_EQ(card.GenerateKeyPairOfKind(nullptr, 0x10, &privateKey, &publicKey), OK);
    EXPECT_EQ(card.calls["GenerateKeyPairRsa"], 1);
    EXPECT_TRUE(card.GetEsignKeySlots(0x82).empty());
    uint8_t keyNumber = 0;
    // An empty slot table has no free slot by definition, and the three null outputs are accepted.
    EXPECT_EQ(card.getFreeEsignKeyPair(card.GetEsignKeySlots(0x82), &keyNumber, nullptr, nullptr, nullptr),
              ERR_ESIGN_NO_FREE_SLOT);
    // Filled with 9 so that the zeros checked below must have been written by the call.
    uint32_t counts[2] = {9, 9};
    EXPECT_EQ(card.GetFreeEsignSlotCount(0x82, counts), OK);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 0u);
    EXPECT_EQ(card.GetAuditLog(false), nullptr);
    EXPECT_EQ(card.Authenticate(), OK);
    // Set to 1 first to show that the base version clears the flag while still returning OK.
    card.Info().pinPolicyValid = 1;
    EXPECT_EQ(card.readCardPinPolicy(), OK);
    EXPECT_EQ(card.Info().pinPolicyValid, 0);
    // The same id is looked up twice: 0x0F13 is the private key id of slot 0x13, whose public key
    // id is 0x0E13, so the search by public key id finds nothing.
    const auto match = Card::FindEsignKeySlotByPrivateKeyId(Starcos37KeySlots(0x82), 0x0F13);
    EXPECT_TRUE(match.found);
    EXPECT_EQ(match.slot.keyNumber, 0x13);
    EXPECT_FALSE(Card::FindEsignKeySlotByPublicKeyId(Starcos37KeySlots(0x82), 0x0F13).found);
}

TEST(CardTest, CertificateAndPublicKeyFindEachOther)
{
    const Bytes der = SelfSignedCertificate();
    Certificate certificate;
    ASSERT_EQ(certificate.Parse(der.data(), static_cast<uint32_t>(der.size())), 0);
    auto* rsa = dynamic_cast<RsaPublicKey*>(certificate.GetPublicKey());
    ASSERT_NE(rsa, nullptr);

    FakeCard card(CardTypeStarcos35, nullptr);
    CardCertificateRecord cert(nullptr, certificate);
    EXPECT_EQ(cert.common.flags, 0u) << "not a CA certificate";
    EXPECT_EQ(cert.certificate->Length(), der.size());
    cert.recordNumber = 1;
    cert.SetContainerId(0x100);
    card.Certificates().Add(cert);
    // One flipped bit in the last byte leaves the length the same, so the two keys differ only
    // when the whole modulus is compared.
    Bytes wrongModulus(rsa->GetModulus(), rsa->GetModulus() + rsa->GetModulusLength());
    wrongModulus.back() ^= 1;
    CardPublicKeyRecord other = KeyRecord<CardPublicKeyRecord>(1, 0x100, 1, 0x10);
    other.publicKey.reset(new CardPublicKeyRSA(wrongModulus.data(), static_cast<uint32_t>(wrongModulus.size()),
                                               rsa->GetExponent(), rsa->GetExponentLength()));
    // Added first and in the certificate's own container, so a match by container alone would
    // return number 1 and not 2.
    card.PublicKeys().Add(other);
    CardPublicKeyRecord mine = KeyRecord<CardPublicKeyRecord>(2, 0x100, 2, 0x10);
    mine.publicKey.reset(new CardPublicKeyRSA(rsa->GetModulus(), rsa->GetModulusLength(), rsa->GetExponent(),
                                              rsa->GetExponentLength()));
    card.PublicKeys().Add(mine);

    EXPECT_EQ(card.FindPublicKeyOfCertificate(card.Certificates().GetAt(0))->recordNumber, 2);
    EXPECT_EQ(card.FindCertificateOfPublicKey(card.PublicKeys().GetAt(1))->recordNumber, 1);
    EXPECT_EQ(card.FindCertificateOfPublicKey(card.PublicKeys().GetAt(0)), nullptr);
    EXPECT_EQ(card.calls["Open"], 0) << "both objects were cached";
    // An elliptic-curve record never matches an RSA certificate key.
    card.PublicKeys().GetAt(1)->common.flags |= 0x200;
    // The key bytes of this record still equal those in the certificate, so the flag alone rules
    // it out.
    EXPECT_EQ(card.FindPublicKeyOfCertificate(card.Certificates().GetAt(0)), nullptr);
}
