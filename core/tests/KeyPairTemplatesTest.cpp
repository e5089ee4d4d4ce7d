// The bytes of a key-pair directory per profile: control parameters,
// access rules, key descriptions and private-key records, written out here
// in full so that a changed byte shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/KeyPairTemplates.h"
#include "core/RsaPrivateKeyData.h"

using namespace Tarnel::Core;
using namespace Tarnel::Core::KeyPairTemplates;

namespace {

// Spaces may stand anywhere, since digits are collected until there are two. An odd digit at the
// end is dropped without an error, and characters that are not hex digits are not reported, so a
// typing error shows only as a failed comparison.
Bytes H(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c == ' ')
            continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            out.push_back(static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

Bytes Repeat(uint8_t value, size_t count)
{
    // Round brackets are needed: with braces the two arguments would be taken as a list of two
    // bytes.
    return Bytes(count, value);
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The key length is in bytes. For RSA it is the modulus, so 128 stands for 1024 bits. For the
// curve it is the length of the public point, 96.
Layout Make(uint32_t cardType, bool ec, bool import, bool signatureOnly, uint32_t keyLength)
{
    Layout layout;
    layout.cardType = cardType;
    layout.ellipticCurve = ec;
    layout.import = import;
    layout.signatureOnly = signatureOnly;
    layout.keyLength = keyLength;
    return layout;
}

// Two groups of five entries with 7 bytes each. Both differ only in the sixth byte, 23 against 33,
// and within a group only the last byte changes. Each group adds 35 bytes to a 7B template.
const char* const kS5 = "B6058903132310 B6058903132360 B6058903132330 B6058903132340 B6058903132350";
const char* const kT5 = "B6058903133310 B6058903133360 B6058903133330 B6058903133340 B6058903133350";

// A CryptoAPI private-key blob of `bits` whose parts are counted bytes, so
// that each part is recognisable; public exponent 3.
RsaPrivateKeyData Material(uint32_t bits)
{
    const uint32_t full = bits / 8;
    const uint32_t half = bits / 16;
    // The 12 bytes up to the ASCII text RSA2. The bit length and the public exponent follow, each
    // as four little-endian bytes, and complete the 20-byte header.
    Bytes blob{0x07, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 0x52, 0x53, 0x41, 0x32};
    for (uint32_t value : {bits, 3u})
        for (int i = 0; i < 4; ++i)
            blob.push_back(static_cast<uint8_t>(value >> (8 * i)));
    uint8_t counter = 1;
    // The order is fixed by the blob format: modulus, P, Q, DP, DQ, QInv and private exponent. For
    // 1024 bits that makes 128 + 5 * 64 + 128 = 576 bytes.
    for (uint32_t length : {full, half, half, half, half, half, full})
        for (uint32_t i = 0; i < length; ++i)
            blob.push_back(counter++);
    RsaPrivateKeyData data;
    // ASSERT macros work only in functions that return void, so a failure is recorded here and the
    // object is returned all the same.
    EXPECT_EQ(data.LoadFromPrivateKeyBlob(blob.data(), static_cast<uint32_t>(blob.size()), nullptr), 0);
    return data;
}

} // namespace

TEST(KeyPairTemplates, DirectoryAndFileControlParameters)
{
    // The file id appears twice, under tag 83 and again under tag 84. The second byte, 0x13,
    // counts the 19 bytes after it.
    EXPECT_EQ(DirectoryFcp(0x1234), H("62 13 82 01 38 83 02 12 34 84 02 12 34 8A 01 03 A1 03 8B 01 01"));
    struct Case {
        Layout layout;
        const char* rules;
        const char* publicKey;
        const char* privateKey;
    };
    // The sizes follow from the records. In the first case the rule file has four records, the
    // longest of 0x3E = 62 bytes, and 5 + 62 + 5 + 5 = 77 = 0x4D in total. The private-key file
    // has five records of 0x45 = 69 bytes and one of 6: 351 = 0x15F. The public-key file holds 128
    // + 11 = 139 = 0x8B bytes. The second case is an import and keeps the same rule-file sizes.
    const Case cases[] = {
        {Make(1, false, false, false, 128), "62 12 82 05 14 41 00 3E 04 83 02 00 30 85 02 00 4D 8A 01 05",
         "62 13 80 02 00 8B 82 01 01 83 02 0E 01 8A 01 05 A1 03 8B 01 03",
         "62 17 82 05 14 41 00 45 06 83 02 0F 01 85 02 01 5F 8A 01 05 A1 03 8B 01 04"},
        {Make(1, false, true, false, 256), "62 12 82 05 14 41 00 3E 04 83 02 00 30 85 02 00 4D 8A 01 05",
         "62 13 80 02 01 0B 82 01 01 83 02 0E 01 8A 01 05 A1 03 8B 01 03",
         "62 17 82 05 14 41 00 85 06 83 02 0F 01 85 02 02 9F 8A 01 05 A1 03 8B 01 04"},
        {Make(2, false, false, false, 256), "62 12 82 05 04 41 00 3E 04 83 02 00 30 85 02 00 4D 8A 01 05",
         "62 13 80 02 01 0B 82 01 01 83 02 0E 01 8A 01 05 A1 03 8B 01 03",
         "62 17 82 05 24 41 00 85 06 83 02 0F 01 85 02 02 9F 8A 01 05 A1 03 8B 01 04"},
        {Make(3, false, false, false, 128), "62 12 82 05 04 41 00 3E 05 83 02 00 30 85 02 00 52 8A 01 05",
         "62 13 80 02 01 A7 82 01 01 83 02 0E 01 8A 01 05 A1 03 8B 01 03",
         "62 17 82 05 24 41 00 45 06 83 02 0F 01 85 02 01 5F 8A 01 05 A1 03 8B 01 04"},
        {Make(3, false, true, false, 128), "62 12 82 05 04 41 00 3E 05 83 02 00 30 85 02 00 52 8A 01 05",
         "62 13 80 02 00 8C 82 01 01 83 02 0E 01 8A 01 05 A1 03 8B 01 03",
         "62 17 82 05 24 41 00 45 06 83 02 0F 01 85 02 01 5F 8A 01 05 A1 03 8B 01 04"},
        {Make(4, false, false, false, 512), "62 12 82 05 04 41 00 23 05 83 02 00 30 85 02 00 6F 8A 01 05",
         "62 13 80 02 02 0C 82 01 01 83 02 0E 01 8A 01 05 A1 03 8B 01 03",
         "62 17 82 05 24 41 01 05 06 83 02 0F 01 85 02 05 1F 8A 01 05 A1 03 8B 01 04"},
        {Make(4, true, false, false, 96), "62 12 82 05 04 41 00 23 04 83 02 00 30 85 02 00 6A 8A 01 05",
         "62 13 80 02 00 69 82 01 21 83 02 0E 01 8A 01 05 A1 03 8B 01 03",
         "62 17 82 05 24 41 00 36 01 83 02 0F 01 85 02 00 36 8A 01 05 A1 03 8B 01 04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.layout.cardType << " ec " << c.layout.ellipticCurve
                                        << " import " << c.layout.import << " length " << c.layout.keyLength);
        EXPECT_EQ(RuleFileFcp(c.layout), H(c.rules));
        EXPECT_EQ(PublicKeyFcp(c.layout), H(c.publicKey));
        EXPECT_EQ(PrivateKeyFcp(c.layout), H(c.privateKey));
    }
}

TEST(KeyPairTemplates, AccessRulesByProfileMaterialAndUsage)
{
    // Rule A takes 7 bytes, B 21 and C 34. B and C take the PIN reference as a parameter because
    // it differs between the profiles: 01 for 3.0 and 3.5, 06 for eSign and 3.7.
    const Bytes a = H("87 03 46 00 00 90 00");
    const auto b = [](const char* pin) {
        return H(std::string("87 03 2A 80 86 A4 07 95 01 08 83 02 00 ") + pin + " 87 03 2A 86 80 90 00");
    };
    const auto c = [](const char* pin) {
        return H(std::string("87 03 2A 9E 9A A4 07 95 01 08 83 02 00 ") + pin + " 86 02 88 00 A4 07 95 01 08 83 02 00 " +
                 pin + " 87 03 2A 00 A8 90 00");
    };
    const std::vector<Bytes> rules30 = RuleRecords(Make(1, false, false, false, 128));
    ASSERT_EQ(rules30.size(), 4u);
    EXPECT_EQ(rules30[0], H("80 01 C3 90 00"));
    EXPECT_EQ(rules30[1], Cat({a, b("01"), c("01")}));
    // 7 + 21 + 34 = 62, the record length 0x3E in the control parameters of the rule file.
    EXPECT_EQ(rules30[1].size(), 62u);
    EXPECT_EQ(rules30[2], H("80 01 41 90 00"));
    EXPECT_EQ(rules30[3], H("80 01 40 90 00"));

    const std::vector<Bytes> rules35 = RuleRecords(Make(2, false, true, true, 256));
    ASSERT_EQ(rules35.size(), 4u);
    EXPECT_EQ(rules35[0], H("80 01 43 90 00"));
    EXPECT_EQ(rules35[1], c("01")) << "an import of a signature-only key: neither A nor B";

    // A signature-only key made on the card keeps A and loses B. The eSign profile also has a
    // fifth record.
    const std::vector<Bytes> esign = RuleRecords(Make(3, false, false, true, 256));
    ASSERT_EQ(esign.size(), 5u);
    EXPECT_EQ(esign[1], Cat({a, c("06")}));
    EXPECT_EQ(esign[4], H("80 01 01 90 00"));

    // These 19 bytes take the place of the closing 90 00 in the 3.7 records.
    const Bytes af = H("AF 11 A4 08 95 01 80 83 03 00 21 00 B4 05 83 03 00 16 00");
    const std::vector<Bytes> rsa37 = RuleRecords(Make(4, false, false, false, 256));
    ASSERT_EQ(rsa37.size(), 5u);
    EXPECT_EQ(rsa37[0], Cat({H("80 01 43"), af}));
    // 35 bytes, the longest 3.7 record and the 0x23 in its control parameters. The five records
    // have 22, 35, 27, 22 and 5 bytes, together 111 = 0x6F.
    EXPECT_EQ(rsa37[1], H("87 03 46 00 00 90 00 87 03 2A 80 86 A4 07 95 01 08 83 02 00 06"
                          " 87 03 2A 9E 9A A4 07 95 01 08 83 02 00 06"));
    EXPECT_EQ(rsa37[2], Cat({H("80 01 01 90 00 80 01 40"), af}));
    EXPECT_EQ(rsa37[3], Cat({H("80 01 40"), af}));
    EXPECT_EQ(rsa37[4], H("80 01 01 90 00"));

    const std::vector<Bytes> ec37 = RuleRecords(Make(4, true, true, false, 96));
    ASSERT_EQ(ec37.size(), 4u);
    // An import has no leading 87 03 46 rule. The second command differs from the RSA form as
    // well: 2A 80 A6 instead of 2A 80 86.
    EXPECT_EQ(ec37[1], H("87 03 2A 80 A6 A4 07 95 01 08 83 02 00 06 87 03 2A 9E 9A A4 07 95 01 08 83 02 00 06"));
}

TEST(KeyPairTemplates, KeyDescriptionsOfTheProfiles)
{
    // 3.0, on-card generation of a 2048-bit key: the records do not depend on the usage.
    for (bool signatureOnly : {false, true}) {
        const std::vector<Bytes> d30 = KeyDescriptionRecords(Make(1, false, false, signatureOnly, 256));
        ASSERT_EQ(d30.size(), 2u);
        // The length field 01 00 holds 256 bytes. The records have 40 and 58 bytes.
        EXPECT_EQ(d30[0], H("93 04 02 00 0E 01 D0 06 81 82 01 00 84 00 A1 03 8B 01 02 7B 13 80 01 00 B8 07 89 02 11 30"
                            " 8A 01 81 B6 05 89 03 13 23 10"));
        EXPECT_EQ(d30[1], H("94 06 01 00 0F 01 0E 01 D0 08 81 82 01 00 84 00 92 00 8A 01 03 92 01 01 A1 03 8B 01 02"
                            " 7B 1B 80 01 00 B6 03 89 01 41 B6 05 89 03 13 23 10 B8 04 89 02 11 30 A4 04 89 02 23 13"));
    }
    // No records are passed, and the result still fits them: a longest record of 0x3A = 58 bytes
    // and a file of 40 + 58 = 98 = 0x62.
    EXPECT_EQ(KeyDescriptionFcp(Make(1, false, false, false, 256), {}),
              H("62 12 82 05 14 41 00 3A 02 83 02 00 13 85 02 00 62 8A 01 05"));

    // 3.5, import of a 1024-bit key (LC 05, GG 00), deciphering variant.
    const std::vector<Bytes> d35 = KeyDescriptionRecords(Make(2, false, true, false, 128));
    ASSERT_EQ(d35.size(), 2u);
    // The template length 0x2F = 47 is made up of 3 bytes for 80 01 00, 9 for the B8 entry and the
    // 35 of the five B6 entries.
    EXPECT_EQ(d35[0], Cat({H("93 04 01 00 0E 01 D0 06 81 82 00 80 84 00 8A 01 05 A1 03 8B 01 02"
                             " 7B 2F 80 01 00 B8 07 89 02 11 30 8A 01 81"),
                           H(kS5)}));
    EXPECT_EQ(d35[1], Cat({H("94 06 01 00 0F 01 0E 01 D0 08 81 82 00 80 84 00 92 00 8A 01 05 92 01 00 A1 03 8B 01 02"
                             " 7B 3D 80 01 00 B6 06 95 01 40 89 01 41"),
                           H(kS5), H("B8 04 89 02 11 31 A4 07 95 01 40 89 02 23 13")}));

    // Lengths of every variant.
    struct Case {
        Layout layout;
        std::vector<size_t> lengths;
    };
    // Signature-only keys have shorter records because the B8 entries for deciphering are gone.
    // For 3.5 the first record drops from 71 to 62, the 9 bytes of B8 07, and the second from 92
    // to 86, the 6 bytes of B8 04.
    const Case cases[] = {
        {Make(2, false, false, false, 256), {71, 92}},  {Make(2, false, false, true, 256), {62, 86}},
        {Make(3, false, false, false, 256), {85, 133}}, {Make(3, false, false, true, 256), {76, 121}},
        {Make(4, false, false, false, 256), {130}},     {Make(4, false, false, true, 256), {118}},
        {Make(4, true, false, false, 96), {26, 84}},    {Make(4, true, false, true, 96), {26, 78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.layout.cardType << " ec " << c.layout.ellipticCurve
                                        << " signature only " << c.layout.signatureOnly);
        const std::vector<Bytes> records = KeyDescriptionRecords(c.layout);
        ASSERT_EQ(records.size(), c.lengths.size());
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].size(), c.lengths[i]);
    }

    // 3.5 eSign: the private description's 7B template and the file sized from both records.
    const std::vector<Bytes> esign = KeyDescriptionRecords(Make(3, false, false, false, 256));
    // The 7B template starts at 29. Its length 0x66 = 102 is 3 + 8 + 35 + 35 + 12 + 9, and with
    // the two bytes of tag and length the record reaches 133.
    EXPECT_EQ(Bytes(esign[1].begin() + 29, esign[1].end()),
              Cat({H("7B 66 80 01 00 B6 06 95 01 40 89 01 41"), H(kS5), H(kT5),
                   H("B8 04 89 02 11 31 B8 04 89 02 11 32 A4 07 95 01 40 89 02 23 13")}));
    // The longest record gives 0x85 = 133 and the sum 85 + 133 = 218 = 0xDA. A signature-only key
    // gets 0x79 = 121 and 76 + 121 = 197 = 0xC5 below, so records and layout have to belong
    // together.
    EXPECT_EQ(KeyDescriptionFcp(Make(3, false, false, false, 256), esign),
              H("62 17 82 05 04 41 00 85 02 83 02 00 13 85 02 00 DA 8A 01 05 A1 03 8B 01 05"));
    const std::vector<Bytes> esignSign = KeyDescriptionRecords(Make(3, false, false, true, 256));
    EXPECT_EQ(KeyDescriptionFcp(Make(3, false, false, true, 256), esignSign),
              H("62 17 82 05 04 41 00 79 02 83 02 00 13 85 02 00 C5 8A 01 05 A1 03 8B 01 05"));

    // 3.7: one RSA record; the curve's two records with the card reference EA 04.
    const std::vector<Bytes> rsa37 = KeyDescriptionRecords(Make(4, false, false, true, 512));
    // The modulus length of 512 bytes, in two bytes after 81 82.
    EXPECT_EQ(Bytes(rsa37[0].begin() + 10, rsa37[0].begin() + 14), H("81 82 02 00"));
    EXPECT_EQ(Bytes(rsa37[0].begin() + 29, rsa37[0].end()),
              Cat({H("7B 57 80 01 00 B6 06 95 01 40 89 01 41 B6 04 89 02 13 23"), H(kS5), H(kT5)}));
    // The file is sized at 0x82 = 130 bytes, the record length of a key for both uses, although
    // the signature-only record passed in has just 118.
    EXPECT_EQ(KeyDescriptionFcp(Make(4, false, false, false, 512), rsa37),
              H("62 17 82 05 04 41 00 82 01 83 02 00 13 85 02 00 82 8A 01 05 A1 03 8B 01 05"));
    const std::vector<Bytes> ec37 = KeyDescriptionRecords(Make(4, true, false, false, 96));
    EXPECT_EQ(ec37[0], H("93 06 01 00 0E 01 EA 04 D8 02 86 00 8A 01 03 7B 09 80 01 00 B6 04 89 02 43 10"));
    EXPECT_EQ(ec37[1], H("94 06 01 00 0F 01 EA 04 D8 02 99 00 8A 01 03 92 01 01 A1 03 8B 01 02 7B 3B 80 01 00"
                         " B6 07 95 01 40 89 02 43 10 B6 04 89 02 13 35"
                         " B6 05 89 03 13 35 10 B6 05 89 03 13 35 60 B6 05 89 03 13 35 30 B6 05 89 03 13 35 40"
                         " B6 05 89 03 13 35 50 B8 04 89 02 32 31"));
    // Here too the size is the sum of both records, 26 + 84 = 110 = 0x6E, with 0x54 = 84 as the
    // longest.
    EXPECT_EQ(KeyDescriptionFcp(Make(4, true, false, false, 96), ec37),
              H("62 12 82 05 04 41 00 54 02 83 02 00 13 85 02 00 6E 8A 01 05"));
}

TEST(KeyPairTemplates, PrivateKeyPlaceholdersOfOnCardGeneration)
{
    struct Case {
        Layout layout;
        Bytes first;
    };
    // Profile 3.0 states length 0 and fills the record with zeros, while the others state the real
    // length and fill with FF. For 3.7 the length is in BER form, so its size varies: 40 for 64
    // bytes, 81 80 for 128 and 82 01 00 for 256.
    const Case cases[] = {
        {Make(1, false, false, false, 128), Cat({H("92 81 00"), Repeat(0x00, 66)})},
        {Make(2, false, false, false, 128), Cat({H("92 81 40"), Repeat(0xFF, 64)})},
        {Make(3, false, false, false, 256), Cat({H("92 81 80"), Repeat(0xFF, 128)})},
        {Make(4, false, false, false, 128), Cat({H("92 40"), Repeat(0xFF, 64)})},
        {Make(4, false, false, false, 256), Cat({H("92 81 80"), Repeat(0xFF, 128)})},
        {Make(4, false, false, false, 512), Cat({H("92 82 01 00"), Repeat(0xFF, 256)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.layout.cardType << " length " << c.layout.keyLength);
        // A null key selects placeholders, which reserve room for the key that the card generates
        // itself.
        const std::vector<Bytes> records = RsaPrivateKeyRecords(c.layout, nullptr);
        ASSERT_EQ(records.size(), 6u);
        EXPECT_EQ(records[0], c.first);
        // The five key parts share one shape and differ only in the tag, 92 to 96. The sixth
        // record, 97, holds the public exponent 65537 even before a key exists.
        for (size_t i = 1; i < 5; ++i) {
            Bytes expected = c.first;
            expected[0] = static_cast<uint8_t>(0x92 + i);
            EXPECT_EQ(records[i], expected);
        }
        EXPECT_EQ(records[5], H("97 81 03 01 00 01"));
    }
    // Without a value the record is filled to 48 bytes, the size of a private value on the 384-bit
    // curve.
    EXPECT_EQ(EcPrivateKeyRecord(nullptr, 0), Cat({H("99 30"), Repeat(0xFF, 48)}));
}

TEST(KeyPairTemplates, ImportedMaterial)
{
    const RsaPrivateKeyData key = Material(1024);
    const Bytes p(key.GetP(), key.GetP() + 64);
    const Bytes dq(key.GetDQ(), key.GetDQ() + 64);

    // 3.0, 3.5 and 3.5 eSign: 9x 81 LL part, zeros to 69 bytes; the exponent as given.
    for (uint32_t type : {1u, 2u, 3u}) {
        const std::vector<Bytes> records = RsaPrivateKeyRecords(Make(type, false, true, false, 128), &key);
        ASSERT_EQ(records.size(), 6u);
        // 3 header bytes, 64 key bytes and 2 zeros give 69, the record length 0x45 in the control
        // parameters.
        EXPECT_EQ(records[0], Cat({H("92 81 40"), p, H("00 00")}));
        EXPECT_EQ(records[4], Cat({H("96 81 40"), dq, H("00 00")}));
        // The exponent 3 is stated with length 1, but the record is filled with zeros to the same
        // 6 bytes that 65537 needs.
        EXPECT_EQ(records[5], H("97 81 01 03 00 00"));
    }
    // 3.7: BER lengths, and always the exponent 65537.
    const std::vector<Bytes> records37 = RsaPrivateKeyRecords(Make(4, false, true, false, 128), &key);
    // The BER header is one byte shorter than above, so three zeros are needed to reach the same
    // 69 bytes.
    EXPECT_EQ(records37[0], Cat({H("92 40"), p, H("00 00 00")}));
    // The key itself has exponent 3, which does not reach the 3.7 record.
    EXPECT_EQ(records37[5], H("97 81 03 01 00 01"));
    // QInv is the third record.
    EXPECT_EQ(Bytes(records37[2].begin() + 2, records37[2].begin() + 66), Bytes(key.GetQInv(), key.GetQInv() + 64));

    const Bytes modulus(key.GetModulus(), key.GetModulus() + 128);
    // Both lengths are written as 82 and two bytes, even the exponent's 00 01. The exponent 3
    // takes a single byte without padding.
    EXPECT_EQ(RsaPublicKeyContent(key), Cat({H("81 82 00 80"), modulus, H("82 82 00 01 03")}));

    // An unknown curve number gives null, so callers have to check the result before using the
    // entry. The reference 0xEA04 is the EA 04 in the curve's key descriptions.
    const CardCurveEntry* curve = FindCardCurve(1);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->cardReference, 0xEA04u);
    EXPECT_EQ(FindCardCurve(2), nullptr);
    const Bytes point = Repeat(0x5A, 96);
    // 0x60 = 96 point bytes, followed by the object identifier of secp384r1. With both headers
    // this makes the 105 = 0x69 bytes of the public-key file.
    EXPECT_EQ(EcPublicKeyContent(point.data(), 96, *curve),
              Cat({H("86 60"), point, H("C1 05 2B 81 04 00 22")}));
    const Bytes value = Repeat(0x11, 47);
    // A value of 47 bytes gets its zero in front. The number is big-endian, so a zero at the end
    // would change it.
    EXPECT_EQ(EcPrivateKeyRecord(value.data(), 47), Cat({H("99 30 00"), value}));
}

TEST(KeyPairTemplates, GenerationCommands)
{
    EXPECT_EQ(GenerationKeyTemplate(Make(2, false, false, false, 128)), H("84 03 80 01 00"));
    EXPECT_EQ(GenerationKeyTemplate(Make(4, false, false, false, 128)), H("84 03 80 01 00"));
    // The curve adds the 89 02 43 10 that its public key description also carries, while the RSA
    // template is the same for both card types tested here.
    EXPECT_EQ(GenerationKeyTemplate(Make(4, true, false, false, 96)), H("84 03 80 01 00 89 02 43 10"));
    EXPECT_EQ(GenerationP1(1), 0x00);
    EXPECT_EQ(GenerationP1(2), 0x00);
    EXPECT_EQ(GenerationP1(3), 0x02);
    EXPECT_EQ(GenerationP1(4), 0xC4);
}
