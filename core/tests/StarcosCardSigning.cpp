// Signing and decryption of the four profiles against simulated cards: the
// signatures verify with openssl under the card key's public half, openssl
// cryptograms decrypt to their plaintext, and the refusals come before any
// card command.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/OpenSslCli.h"
#include "cardsim/CardKey.h"
#include "common/CoreExceptions.h"
#include "common/CoreResult.h"
#include "core/Hash.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;
using TestSupport::OpenSsl;
using TestSupport::ReadFileBytes;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using TestSupport::WriteText;

namespace {

const uint8_t* Text(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

const char kMessage[] = "The quick brown fox signs on the card";

std::unique_ptr<Hash> MakeHash(uint32_t algorithm)
{
    std::unique_ptr<Hash> hash;
    switch (algorithm) {
    case Hash::Md5: hash = std::make_unique<HashMd5>(); break;
    case Hash::Sha1: hash = std::make_unique<HashSha1>(); break;
    case Hash::Sha224: hash = std::make_unique<HashSha224>(); break;
    case Hash::Sha256: hash = std::make_unique<HashSha256>(); break;
    case Hash::Sha384: hash = std::make_unique<HashSha384>(); break;
    default: hash = std::make_unique<HashSha512>(); break;
    }
    hash->Update(Text(kMessage), sizeof(kMessage) - 1);
    return hash;
}

// A profile over an in-use card, opened and logged in, with the card key's
// private half from the image (ec: replaced by a new P-384 key first) and
// its public half exported as dir/pub.pem.
struct SignFixture {
    TempDir dir;
    TestPair t;
    CardPrivateKeyRecord key;
    CardSim::CardFile* keyFile = nullptr;

    explicit SignFixture(int type, bool ec = false)
    {
        t = MakePair(type, Image(type));
        EXPECT_EQ(t.pair->OpenCard(), OK);
        List<CardPrivateKeyRecord>* keys = t.pair->GetPrivateKeyList(false);
        EXPECT_TRUE(keys != nullptr && keys->Count() == 1u);
        if (keys == nullptr || keys->Count() == 0)
            return;
        key = *keys->GetAt(0);
        const uint16_t df = static_cast<uint16_t>((key.dataPath[2] << 8) | key.dataPath[3]);
        keyFile = type >= 3 ? FileAt(t.card, {0x3F50, 0x3F20, df, 0x0F01}) : FileAt(t.card, {0x3F20, df, 0x0F01});
        EXPECT_TRUE(keyFile != nullptr && !keyFile->keyPem.empty());
        if (keyFile == nullptr)
            return;
        if (ec) {
            keyFile->keyPem = CardSim::CardKey::GenerateEcP384();
            key.common.flags |= 0x200;
        }
        WriteText(dir / "card.pem", keyFile->keyPem);
        EXPECT_TRUE(OpenSsl(dir, {"pkey", "-in", "card.pem", "-pubout", "-out", "pub.pem"}));
        EXPECT_EQ(t.pair->Login(1, Text("123456"), 6, 0), OK);
    }
    ~SignFixture() { t.pair->CloseCard(); }

    bool Verify(const std::vector<uint8_t>& signature, const std::string& digest,
                std::vector<std::string> options = {})
    {
        WriteFile(dir / "sig.bin", signature);
        WriteText(dir / "data.bin", kMessage);
        std::vector<std::string> args{"dgst", "-" + digest, "-verify", "pub.pem", "-signature", "sig.bin"};
        for (const std::string& option : options) {
            args.push_back("-sigopt");
            args.push_back(option);
        }
        args.push_back("data.bin");
        return OpenSsl(dir, args);
    }
};

class StarcosCardSigning : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(StarcosCardSigning, HashSignaturesVerifyWithOpenSsl)
{
    const int type = GetParam();
    SignFixture f(type);
    struct Case {
        uint32_t algorithm;
        const char* digest;
    };
    for (const Case& c : {Case{Hash::Md5, "md5"}, Case{Hash::Sha1, "sha1"}, Case{Hash::Sha256, "sha256"},
                          Case{Hash::Sha384, "sha384"}, Case{Hash::Sha512, "sha512"}}) {
        SCOPED_TRACE(c.digest);
        std::unique_ptr<Hash> hash = MakeHash(c.algorithm);
        std::vector<uint8_t> signature(512);
        uint32_t length = static_cast<uint32_t>(signature.size());
        const size_t before = f.t.LogSize();
        ASSERT_EQ(f.t.pair->Sign(&f.key, hash.get(), signature.data(), &length, 0), OK);
        ASSERT_EQ(length, 256u);
        signature.resize(length);
        EXPECT_TRUE(f.Verify(signature, c.digest));
        // Which command signed: 3.0 hashes only SHA-1 on the card, 3.5 and
        // 3.5 eSign every SHA-2, 3.7 never uses INTERNAL AUTHENTICATE.
        const bool cardHash = c.algorithm == Hash::Sha1 || (type >= 2 && c.algorithm != Hash::Md5);
        EXPECT_EQ(f.t.Sent("002A90A0", before), cardHash);
        EXPECT_EQ(f.t.Sent("00880000", before), !cardHash && type != 4);
    }
}

TEST_P(StarcosCardSigning, PssOnlyOnTheEsignProfiles)
{
    const int type = GetParam();
    SignFixture f(type);
    std::unique_ptr<Hash> hash = MakeHash(Hash::Sha256);
    std::vector<uint8_t> signature(256);
    uint32_t length = 256;
    if (type <= 2) {
        EXPECT_EQ(f.t.pair->Sign(&f.key, hash.get(), signature.data(), &length, 1), ERR_INVALID_PARAMETER);
        return;
    }
    ASSERT_EQ(f.t.pair->Sign(&f.key, hash.get(), signature.data(), &length, 1), OK);
    ASSERT_EQ(length, 256u);
    EXPECT_TRUE(f.Verify(signature, "sha256", {"rsa_padding_mode:pss", "rsa_pss_saltlen:digest"}));
    // PSS has no template for hashes the card does not compute itself.
    std::unique_ptr<Hash> md5 = MakeHash(Hash::Md5);
    const size_t before = f.t.LogSize();
    EXPECT_EQ(f.t.pair->Sign(&f.key, md5.get(), signature.data(), &length, 1), ERR_INVALID_PARAMETER);
    EXPECT_FALSE(f.t.Sent("002A9E9A", before));
    // ECDSA needs an EC key.
    EXPECT_EQ(f.t.pair->Sign(&f.key, hash.get(), signature.data(), &length, 2), ERR_INVALID_PARAMETER);
}

TEST_P(StarcosCardSigning, RawDigestInfoSignatureVerifies)
{
    const int type = GetParam();
    SignFixture f(type);
    std::unique_ptr<Hash> hash = MakeHash(Hash::Sha256);
    std::vector<uint8_t> info(hash->GetDigestInfo(), hash->GetDigestInfo() + hash->GetDigestInfoLength());
    std::vector<uint8_t> signature(256);
    uint32_t length = 256;
    ASSERT_EQ(f.t.pair->Sign(&f.key, info.data(), static_cast<uint32_t>(info.size()), signature.data(), &length, 0),
              OK);
    ASSERT_EQ(length, 256u);
    EXPECT_TRUE(f.Verify(signature, "sha256"));
    // Raw data is never signed with PSS.
    EXPECT_EQ(f.t.pair->Sign(&f.key, info.data(), static_cast<uint32_t>(info.size()), signature.data(), &length, 1),
              ERR_INVALID_PARAMETER);
}

TEST_P(StarcosCardSigning, RefusalsBeforeAnyCommand)
{
    const int type = GetParam();
    SignFixture f(type);
    std::unique_ptr<Hash> hash = MakeHash(Hash::Sha256);
    std::vector<uint8_t> buffer(600);
    const size_t before = f.t.LogSize();
    uint32_t length = 255;
    EXPECT_EQ(f.t.pair->Sign(&f.key, hash.get(), buffer.data(), &length, 0), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(f.t.pair->Sign(nullptr, hash.get(), buffer.data(), &length, 0), ERR_INVALID_PARAMETER);
    length = 256;
    EXPECT_EQ(f.t.pair->Sign(&f.key, nullptr, buffer.data(), &length, 0), ERR_INVALID_PARAMETER);

    // Signature-only keys do not decrypt; neither do eSign keys on the
    // eSign profiles.
    CardPrivateKeyRecord signOnly = f.key;
    signOnly.common.flags |= 0x50;
    EXPECT_EQ(f.t.pair->Decrypt(&signOnly, buffer.data(), 256, buffer.data(), &length, 0), ERR_OPERATION_NOT_ALLOWED);
    CardPrivateKeyRecord esign = f.key;
    esign.common.flags |= 0x80;
    if (type >= 3) {
        EXPECT_EQ(f.t.pair->Decrypt(&esign, buffer.data(), 256, buffer.data(), &length, 0), ERR_OPERATION_NOT_ALLOWED);
    }
    // Cryptogram limits: 256 bytes, 512 on 3.7.
    length = 600;
    const uint32_t limit = type == 4 ? 512 : 256;
    EXPECT_EQ(f.t.pair->Decrypt(&f.key, buffer.data(), limit + 1, buffer.data(), &length, 0),
              ERR_WRONG_INPUT_DATA_LENGTH);
    EXPECT_EQ(f.t.LogSize(), before) << "no command went to the card";

    // OAEP: never on 3.0 and 3.5 (even without a key); from the flags on 3.7.
    if (type <= 2) {
        EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(nullptr), ERR_OPERATION_NOT_ALLOWED);
        EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(&f.key), ERR_OPERATION_NOT_ALLOWED);
    } else {
        EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(nullptr), ERR_INVALID_PARAMETER);
    }
    if (type == 4) {
        EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(&f.key), OK);
        EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(&signOnly), ERR_OPERATION_NOT_ALLOWED);
        EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(&esign), ERR_OPERATION_NOT_ALLOWED);
    }
    // An eSign key that no slot holds cannot sign.
    if (type >= 3) {
        esign.SetObjectId(0x0F77);
        EXPECT_EQ(f.t.pair->Sign(&esign, hash.get(), buffer.data(), &length, 0), ERR_INVALID_PARAMETER);
    }
}

namespace {

// A digest that cannot be made, as MD4 without OpenSSL's legacy provider.
class UnavailableHash : public Hash {
public:
    UnavailableHash() : Hash(Hash::Sha256) {}
    void Update(const uint8_t*, uint32_t) override {}
    void Final() override { throw TarnelCoreException(TarnelCoreException::NotSupported, L"not available"); }
};

} // namespace

// A hash that has no value is refused before any command: the operation
// reports an error code, no exception leaves it, and nothing is signed.
TEST_P(StarcosCardSigning, HashesWithoutAValueAreNeverSigned)
{
    SignFixture f(GetParam());
    struct Case {
        const char* name;
        std::unique_ptr<Hash> hash;
        int32_t expected;
    };
    Case cases[] = {
        {"digest not available", std::make_unique<UnavailableHash>(), ERR_OPERATION_FAILED},
        {"SSL3 hash never given a value", std::make_unique<HashSsl3>(), ERR_INVALID_PARAMETER},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(600);
        uint32_t length = static_cast<uint32_t>(buffer.size());
        const size_t before = f.t.LogSize();
        int32_t result = OK;
        EXPECT_NO_THROW(result = f.t.pair->Sign(&f.key, c.hash.get(), buffer.data(), &length, 0));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(f.t.LogSize(), before) << "no command went to the card";
    }
    // Asked directly, the valueless hash refuses to hand out a value.
    HashSsl3 empty;
    EXPECT_THROW(empty.GetDigestInfo(), TarnelCoreException);
    EXPECT_FALSE(empty.HasValue());
}

TEST_P(StarcosCardSigning, DecryptsOpenSslCryptograms)
{
    const int type = GetParam();
    SignFixture f(type);
    const std::vector<uint8_t> plain(kMessage, kMessage + sizeof(kMessage) - 1);
    WriteFile(f.dir / "plain.bin", plain);
    struct Case {
        uint32_t scheme;
        std::vector<std::string> options;
    };
    std::vector<Case> cases{{0, {}}};
    if (type >= 3)
        cases.push_back({1, {"rsa_padding_mode:oaep", "rsa_oaep_md:sha256", "rsa_mgf1_md:sha256"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        std::vector<std::string> args{"pkeyutl", "-encrypt", "-pubin", "-inkey", "pub.pem",
                                      "-in",     "plain.bin", "-out", "ct.bin"};
        for (const std::string& option : c.options) {
            args.push_back("-pkeyopt");
            args.push_back(option);
        }
        ASSERT_TRUE(OpenSsl(f.dir, args));
        const std::vector<uint8_t> cryptogram = ReadFileBytes(f.dir / "ct.bin");
        std::vector<uint8_t> output(256);
        uint32_t length = 256;
        ASSERT_EQ(f.t.pair->Decrypt(&f.key, cryptogram.data(), static_cast<uint32_t>(cryptogram.size()),
                                    output.data(), &length, c.scheme),
                  OK);
        output.resize(length);
        EXPECT_EQ(output, plain);
    }
    std::vector<uint8_t> output(256);
    uint32_t length = 256;
    if (type <= 2)
        EXPECT_EQ(f.t.pair->Decrypt(&f.key, output.data(), 256, output.data(), &length, 1), ERR_INVALID_PARAMETER);
    else
        EXPECT_EQ(f.t.pair->Decrypt(&f.key, output.data(), 256, output.data(), &length, 2), ERR_INVALID_PARAMETER);
}

TEST_P(StarcosCardSigning, CardNotOpen)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    CardPrivateKeyRecord key;
    key.keyLength = 256;
    std::unique_ptr<Hash> hash = MakeHash(Hash::Sha256);
    std::vector<uint8_t> buffer(256);
    uint32_t length = 256;
    EXPECT_EQ(t.Profile()->Sign(&key, hash.get(), buffer.data(), &length, 0), ERR_CARD_NOT_OPEN);
    EXPECT_EQ(t.Profile()->Decrypt(&key, buffer.data(), 256, buffer.data(), &length, 0), ERR_CARD_NOT_OPEN);
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardSigning, ::testing::Values(1, 2, 3, 4));

// 3.5 eSign reads the key's algorithm list (EF_KEYD record 2) to tell OAEP.
TEST(StarcosCardOaepCheck, EsignReadsTheKeyDescription)
{
    SignFixture f(3);
    const uint16_t df = static_cast<uint16_t>((f.key.dataPath[2] << 8) | f.key.dataPath[3]);
    CardSim::CardFile* keyd = FileAt(f.t.card, {0x3F50, 0x3F20, df, 0x0013});
    ASSERT_NE(keyd, nullptr);
    struct Case {
        const char* record;
        int32_t expected;
    };
    for (const Case& c : {Case{"7B0CB80489021131B80489021132", OK},
                          Case{"7B06B804890211319000", ERR_OPERATION_NOT_ALLOWED},
                          Case{"7B10B804890211319000", ERR_CARD_DATA_INVALID}}) {
        SCOPED_TRACE(c.record);
        keyd->records = {CardSim::FromHex("8301019000"), CardSim::FromHex(c.record)};
        EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(&f.key), c.expected);
    }
    keyd->records.clear();
    EXPECT_EQ(f.t.pair->KeySupportsOAEPDecryption(&f.key), ERR_SCARD_FCE_FAILED);
}

// 3.7 with an EC key: ECDSA signatures (r||s) verify with openssl once in
// DER, and EC decryption gives the shared secret openssl derives.
TEST(StarcosCardEcKey, EcdsaAndEcDecryption)
{
    SignFixture f(4, true);
    std::unique_ptr<Hash> hash = MakeHash(Hash::Sha384);
    std::vector<uint8_t> signature(512);
    uint32_t length = 512;
    ASSERT_EQ(f.t.pair->Sign(&f.key, hash.get(), signature.data(), &length, 2), OK);
    ASSERT_EQ(length, 96u);
    auto toDer = [](const uint8_t* rs) {
        ECDSA_SIG* sig = ECDSA_SIG_new();
        ECDSA_SIG_set0(sig, BN_bin2bn(rs, 48, nullptr), BN_bin2bn(rs + 48, 48, nullptr));
        std::vector<uint8_t> der(static_cast<size_t>(i2d_ECDSA_SIG(sig, nullptr)));
        unsigned char* p = der.data();
        i2d_ECDSA_SIG(sig, &p);
        ECDSA_SIG_free(sig);
        return der;
    };
    EXPECT_TRUE(f.Verify(toDer(signature.data()), "sha384"));
    // Raw: the hash value signed as it is.
    length = 512;
    ASSERT_EQ(f.t.pair->Sign(&f.key, hash->GetValue(), hash->GetLength(), signature.data(), &length, 0), OK);
    ASSERT_EQ(length, 96u);
    EXPECT_TRUE(f.Verify(toDer(signature.data()), "sha384"));
    // Schemes of RSA keys are refused for an EC key.
    length = 512;
    EXPECT_EQ(f.t.pair->Sign(&f.key, hash.get(), signature.data(), &length, 0), ERR_INVALID_PARAMETER);

    // The key directory of the RSA image key allows DECIPHER for RSA only;
    // an EC key's directory also allows the EC form (P2 A6) after the PIN.
    const uint16_t df = static_cast<uint16_t>((f.key.dataPath[2] << 8) | f.key.dataPath[3]);
    CardSim::CardFile* rules = FileAt(f.t.card, {0x3F50, 0x3F20, df, 0x0030});
    ASSERT_TRUE(rules != nullptr && rules->records.size() > 1);
    const CardSim::Bytes ecRule = CardSim::FromHex("87032A80A6A40795010883020006");
    rules->records[1].insert(rules->records[1].end(), ecRule.begin(), ecRule.end());
    ASSERT_TRUE(OpenSsl(f.dir, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384", "-out",
                                "peer.pem"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"pkey", "-in", "peer.pem", "-pubout", "-outform", "DER", "-out", "peer.der"}));
    ASSERT_TRUE(OpenSsl(f.dir, {"pkey", "-in", "peer.pem", "-pubout", "-out", "peerpub.pem"}));
    ASSERT_TRUE(
        OpenSsl(f.dir, {"pkeyutl", "-derive", "-inkey", "card.pem", "-peerkey", "peerpub.pem", "-out", "secret.bin"}));
    const std::vector<uint8_t> der = ReadFileBytes(f.dir / "peer.der");
    ASSERT_GT(der.size(), 97u);
    const std::vector<uint8_t> point(der.end() - 97, der.end());
    std::vector<uint8_t> output(256);
    length = 256;
    EXPECT_EQ(f.t.pair->Decrypt(&f.key, point.data(), 97, output.data(), &length, 0), ERR_INVALID_PARAMETER);
    ASSERT_EQ(f.t.pair->Decrypt(&f.key, point.data(), 97, output.data(), &length, 2), OK);
    output.resize(length);
    EXPECT_EQ(output, ReadFileBytes(f.dir / "secret.bin"));
}
