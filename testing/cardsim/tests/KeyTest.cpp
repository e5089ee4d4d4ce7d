// Signing, deciphering, generation, import and eSign slots.
#include "CardTestSupport.h"

#include "cardsim/CardKey.h"
#include "cardsim/Tlv.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

using namespace CardSim;
using namespace CardSim::Testing;

namespace {

EVP_PKEY* PublicKey(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

bool VerifyHash(const std::string& pem, const Bytes& hash, const Bytes& signature, int padding)
{
    EVP_PKEY* key = PublicKey(pem);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = EVP_PKEY_verify_init(ctx) > 0;
    if (padding) {
        ok = ok && EVP_PKEY_CTX_set_rsa_padding(ctx, padding) > 0
             && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) > 0;
        if (padding == RSA_PKCS1_PSS_PADDING)
            ok = ok && EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, 32) > 0;
    }
    ok = ok && EVP_PKEY_verify(ctx, signature.data(), signature.size(), hash.data(), hash.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

Bytes Encrypt(const std::string& pem, const Bytes& plain, bool oaep)
{
    EVP_PKEY* key = PublicKey(pem);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, oaep ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING);
    if (oaep) {
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256());
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256());
    }
    size_t size = 0;
    EVP_PKEY_encrypt(ctx, nullptr, &size, plain.data(), plain.size());
    Bytes out(size);
    EVP_PKEY_encrypt(ctx, out.data(), &size, plain.data(), plain.size());
    out.resize(size);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return out;
}

const Bytes kHash = FromHex("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");

} // namespace

TEST(CardSimKeys, SignsTheStoredHashAsTheAlgorithmSays)
{
    auto card = MakeCard(2, "in-use");
    const std::string pem = card->State().mf->Child(0x3F20)->Child(0x0201)->Child(0x0F01)->keyPem;
    for (const char* step : {"00A4010C023F20", "00A4010C020201"})
        Expect(*card, step, 0x9000);
    Expect(*card, "0020000106313233343536", 0x9000);
    struct Case {
        const char* mse;
        int padding;
    } cases[] = {{"0022 41B6 0A 8403800100 8903132330", RSA_PKCS1_PADDING},
                 {"0022 41B6 0A 8403800100 8903133330", RSA_PKCS1_PSS_PADDING}};
    for (const auto& c : cases) {
        Expect(*card, c.mse, 0x9000);
        Expect(*card, "002A90A0229020" + ToHex(kHash), 0x9000);
        Bytes signature = Expect(*card, "002A9E9A00", 0x9000);
        EXPECT_TRUE(VerifyHash(pem, kHash, signature, c.padding)) << c.mse;
        Expect(*card, "002A9E9A00", 0x6985, "the hash is used once");
    }
    // Given data: type-1 padding over the data as it is (a DigestInfo).
    Bytes digestInfo = Concat({FromHex("3031300D060960864801650304020105000420"), kHash});
    Expect(*card, "0022 41B6 09 8403800100 89021323", 0x9000);
    Bytes signature = Expect(*card, "002A9E9A33" + ToHex(digestInfo) + "00", 0x9000);
    EXPECT_TRUE(VerifyHash(pem, kHash, signature, RSA_PKCS1_PADDING));
}

TEST(CardSimKeys, DeciphersChainedCryptograms)
{
    auto card = MakeCard(2, "in-use");
    const std::string pem = card->State().mf->Child(0x3F20)->Child(0x0201)->Child(0x0F01)->keyPem;
    for (const char* step : {"00A4010C023F20", "00A4010C020201", "0020000106313233343536"})
        Expect(*card, step, 0x9000);
    Bytes secret = FromHex("00112233445566778899AABBCCDDEEFF");
    for (bool oaep : {false, true}) {
        Expect(*card, oaep ? "0022 41B8 09 8403800100 89021132" : "0022 41B8 05 8403800100", 0x9000);
        Bytes field = Concat({{0x81}, Encrypt(pem, secret, oaep)});
        ASSERT_EQ(field.size(), 257u);
        Expect(*card, "102A8086E0" + ToHex(Bytes(field.begin(), field.begin() + 224)), 0x9000);
        Bytes plain = Expect(*card, "002A808621" + ToHex(Bytes(field.begin() + 224, field.end())) + "00", 0x9000);
        EXPECT_EQ(plain, secret) << (oaep ? "OAEP" : "PKCS#1 v1.5");
    }
    Expect(*card, "0022 41B8 05 8403800100", 0x9000);
    Bytes field = Concat({{0x81}, Encrypt(pem, secret, false)});
    EXPECT_EQ(Expect(*card, "002A808600" + ToHex(ToBigEndian(static_cast<uint32_t>(field.size()), 2)) + ToHex(field) + "0000", 0x9000), secret)
        << "extended length in one command";
}

TEST(CardSimKeys, ImportedPrimesGiveAWorkingKey)
{
    auto card = MakeCard(2, "in-use");
    std::string pem = CardKey::GenerateRsa(1024);
    EVP_PKEY* key = PublicKey(pem);
    BIGNUM* p = nullptr;
    BIGNUM* q = nullptr;
    EVP_PKEY_get_bn_param(key, "rsa-factor1", &p);
    EVP_PKEY_get_bn_param(key, "rsa-factor2", &q);
    Bytes pb(64), qb(64);
    BN_bn2binpad(p, pb.data(), 64);
    BN_bn2binpad(q, qb.data(), 64);
    BN_free(p);
    BN_free(q);
    EVP_PKEY_free(key);
    for (const char* step : {"00A4010C023F20", "00E0380015621382013883020300840203008A0103A1038B0101",
                             "00E00000196217820524410045068302 0F01850201A18A0105A1038B0104"})
        Expect(*card, step, 0x9000);
    Expect(*card, "00E20000 43 928140" + ToHex(pb), 0x9000);
    Expect(*card, "00E20000 43 938140" + ToHex(qb), 0x9000);
    Expect(*card, "00E20000 06 978103010001", 0x9000);
    Expect(*card, "00440000", 0x9000);
    Expect(*card, "0022 41B6 0A 8403800100 8903132330", 0x9000);
    Expect(*card, "002A90A0229020" + ToHex(kHash), 0x9000);
    Bytes signature = Expect(*card, "002A9E9A00", 0x9000);
    EXPECT_TRUE(VerifyHash(pem, kHash, signature, RSA_PKCS1_PADDING));
}

TEST(CardSimKeys, EsignSlotsSignAfterTheirPinAndTerminate)
{
    auto card = MakeCard(4, "esign-full");
    Expect(*card, "00A4010C020604", 0x9000);
    Expect(*card, "0022 41B6 0A 8403802100 8903133530", 0x9000);
    Expect(*card, "002A90A0329030" + std::string(96, 'A'), 0x9000);
    Expect(*card, "002A9E9A00", 0x6982);
    Expect(*card, "0020008106313233343536", 0x9000);
    Expect(*card, "002A90A0329030" + std::string(96, 'A'), 0x9000);
    EXPECT_EQ(Expect(*card, "002A9E9A00", 0x9000).size(), 96u) << "ECDSA r||s of P-384";
    Expect(*card, "00E62100 07 B605840380 2100", 0x9000);
    Expect(*card, "00A4020C020013", 0x9000);
    Bytes record = Expect(*card, "00B20A0400", 0x9000);
    EXPECT_EQ(ToHex(record).substr(ToHex(record).size() - 6), "8A010C");
    Expect(*card, "002A90A0329030" + std::string(96, 'A'), 0x9000);
    Expect(*card, "002A9E9A00", 0x6A88, "a terminated slot has no key");

    // Optionally one slot signature per verification.
    auto strict = MakeCard(4, "esign-full");
    strict->State().profile.esignSignatureConsumesPin = true;
    for (const char* step : {"00A4010C020604", "0020008106313233343536", "0022 41B6 0A 8403801100 8903132330"})
        Expect(*strict, step, 0x9000);
    Expect(*strict, "002A90A0229020" + ToHex(kHash), 0x9000);
    EXPECT_EQ(Expect(*strict, "002A9E9A00", 0x9000).size(), 256u);
    Expect(*strict, "002A90A0229020" + ToHex(kHash), 0x9000);
    Expect(*strict, "002A9E9A00", 0x6982, "the verification was used up");
}

// TERMINATE of a 3.5 eSign slot takes the holder's eSign PIN under any of
// its references: the MF's 06 (what the drivers verify before they delete
// a key) or the eSign DF's 81 and 86.
TEST(CardSimKeys, EsignSlotTerminationTakesTheEsignPinUnderAnyReference)
{
    for (const char* verify : {"0020000606313233343536", "0020008106313233343536", "0020008606313233343536"}) {
        SCOPED_TRACE(verify);
        auto card = MakeCard(3, "esign-full");
        Expect(*card, "00A4010C020604", 0x9000);
        Expect(*card, "00E62100 07 B605840380 0400", 0x6982, "no PIN verified");
        Expect(*card, "00A4020C020013", 0x9000);
        Bytes record = Expect(*card, "00B2010400", 0x9000);
        EXPECT_EQ(ToHex(record).substr(ToHex(record).size() - 6), "8A0105");
        Expect(*card, verify, 0x9000);
        Expect(*card, "00E62100 07 B605840380 0400", 0x9000);
        Expect(*card, "00A4020C020013", 0x9000);
        record = Expect(*card, "00B2010400", 0x9000);
        EXPECT_EQ(ToHex(record).substr(ToHex(record).size() - 6), "8A010C");
    }
}

TEST(CardSimKeys, EsignGenerationWritesTheSignedExportTemplate)
{
    auto card = MakeCard(3, "fresh");
    SmClient sm;
    ASSERT_TRUE(sm.Authenticate(*card));
    EXPECT_EQ(sm.Transmit(*card, "00A4010C020604").sw, 0x9000);
    EXPECT_EQ(sm.Transmit(*card, "002241B6058403800400").sw, 0x9000);
    EXPECT_EQ(sm.Transmit(*card, "002241A4058403003900").sw, 0x9000);
    EXPECT_EQ(sm.Transmit(*card, "00460200").sw, 0x9000);
    const CardFile* pub = card->State().mf->Child(0x0604)->Child(0x0E01);
    std::vector<Tlv> outer;
    ASSERT_TRUE(ParseTlvs(pub->data.data(), pub->data.size(), outer, 300));
    ASSERT_EQ(outer.at(0).tag, 0xA8u);
    std::vector<Tlv> inner;
    ASSERT_TRUE(ParseTlvs(outer[0].value, inner));
    ASSERT_NE(FindTlv(inner, 0x7F49), nullptr);
    ASSERT_NE(FindTlv(inner, 0x9E), nullptr);
    EXPECT_EQ(ToHex(FindTlv(inner, 0xB6)->value), "830805060708090A0B0C");
    // The slot description now says "in use"; plain GENERATE in 0604 is refused.
    EXPECT_EQ(ToHex(card->State().mf->Child(0x0604)->Child(0x0013)->records[0]).substr(12), "8A0105");
    card->Reset();
    Expect(*card, "00A4010C020604", 0x9000);
    Expect(*card, "002241B6058403800400", 0x9000);
    Expect(*card, "00460200", 0x6982);
}

TEST(CardSimKeys, EcGenerationOnThe37CardUnderSecureMessaging)
{
    auto card = MakeCard(4, "in-use");
    SmClient sm;
    ASSERT_TRUE(sm.Authenticate(*card));
    for (const char* step : {"00A4010C023F50", "00A4010C023F20", "00E0380015621382013883020300840203008A0103A1038B0101",
                             "00E00000146212820504410023048302003085020 06A8A0105",
                             "00E2000005 8001439000", "00E2000007 87034600009000",
                             "00E0000015621380020069820121830 20E018A0105A1038B0103",
                             "00E000001962178205244100350383020F01850200A58A0105A1038B0104",
                             "00E200003399 30" , "002241B609840380010089024310", "0046C400", "00440000"}) {
        std::string command = step;
        if (command == "00E200003399 30")
            command = "00E2000032 9930" + std::string(96, 'F');
        EXPECT_EQ(sm.Transmit(*card, command).sw, 0x9000) << step;
    }
    const CardFile* pub = card->State().mf->Child(0x3F50)->Child(0x3F20)->Child(0x0300)->Child(0x0E01);
    EXPECT_EQ(ToHex(Bytes(pub->data.begin(), pub->data.begin() + 2)), "8660");
    EXPECT_EQ(ToHex(Bytes(pub->data.begin() + 98, pub->data.begin() + 105)), "C1052B81040022");
}

TEST(CardSimKeys, EcDecipherAnswersTheSharedX)
{
    auto card = MakeCard(4, "esign-full");
    const std::string pem = card->State().mf->Child(0x0604)->Child(0x0F21)->keyPem;
    std::string peer = CardKey::GenerateEcP384();
    Bytes peerPoint = CardKey::PublicOf(peer).point;
    Bytes cardPoint = CardKey::PublicOf(pem).point;
    Bytes expected = CardKey::Ecdh(peer, cardPoint);
    for (const char* step : {"00A4010C020604", "0020008106313233343536", "0022 41B8 09 8403802100 89023231"})
        Expect(*card, step, 0x9000);
    EXPECT_EQ(Expect(*card, "002A80A6 63 9C61 04" + ToHex(peerPoint) + "00", 0x9000), expected);
    EXPECT_EQ(Expect(*card, "002A80A6 62 9C60" + ToHex(peerPoint) + "00", 0x9000), expected);
    Expect(*card, "002A80A6 05 9C03 040102 00", 0x6A80);
}

TEST(CardSimKeys, AuditLogFillsUp)
{
    auto card = MakeCard(4, "in-use");
    SmClient sm;
    ASSERT_TRUE(sm.Authenticate(*card));
    for (const char* step : {"00A4010C023F50", "00A4010C023F10", "00A4020C0256D0"})
        ASSERT_EQ(sm.Transmit(*card, step).sw, 0x9000) << step;
    uint16_t sw = 0x9000;
    int appended = 0;
    while (sw == 0x9000 && appended < 200) {
        sw = sm.Transmit(*card, "00E200000D 50071712202610300000000000").sw;
        appended += sw == 0x9000;
    }
    EXPECT_EQ(sw, 0x6A84);
    EXPECT_EQ(appended, 97) << "1300 bytes hold 100 records of 13 bytes";
}
