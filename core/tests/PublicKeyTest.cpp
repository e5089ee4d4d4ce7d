// RSA and elliptic-curve public keys against the openssl command line:
// signatures from `openssl dgst -sign` and `pkeyutl -sign` verify, and what
// the keys encrypt `openssl pkeyutl` decrypts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>

#include "testsupport/OpenSslCli.h"
#include "common/CoreResult.h"
#include "core/CardPublicKey.h"
#include "core/EccPublicKey.h"
#include "core/Hash.h"
#include "core/RsaPublicKey.h"

using namespace Tarnel::Core;
using TestSupport::Bytes;
using TestSupport::OpenSsl;
using TestSupport::TempDir;

namespace {

const std::string kMessage = "Podepisovany dokument, verze 1\n";

std::unique_ptr<Hash> HashOf(const std::string& digest, const std::string& text)
{
    std::unique_ptr<Hash> hash;
    if (digest == "sha1")
        hash = std::make_unique<HashSha1>();
    else if (digest == "sha256")
        hash = std::make_unique<HashSha256>();
    else if (digest == "sha384")
        hash = std::make_unique<HashSha384>();
    else
        hash = std::make_unique<HashSha512>();
    hash->Update(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    return hash;
}

// The RSA key of dir/<name>.pem through its PEM public key.
bool LoadRsa(const TempDir& dir, const std::string& name, RsaPublicKey& key)
{
    if (!OpenSsl(dir, {"pkey", "-in", name + ".pem", "-pubout", "-out", name + ".pub"}))
        return false;
    const Bytes pem = TestSupport::ReadFileBytes(dir / (name + ".pub"));
    return key.LoadFromPem(std::string(pem.begin(), pem.end()).c_str()) == OK;
}

EVP_PKEY* ReadPrivate(const TempDir& dir, const std::string& name)
{
    FILE* file = std::fopen((dir / (name + ".pem")).c_str(), "r");
    EVP_PKEY* pkey = file != nullptr ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file != nullptr)
        std::fclose(file);
    return pkey;
}

Bytes Param(EVP_PKEY* key, const char* name, size_t width)
{
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    Bytes bytes(width);
    BN_bn2binpad(bn, bytes.data(), static_cast<int>(width));
    BN_free(bn);
    return bytes;
}

// The EC key of dir/<name>.pem as X || Y, and its private value.
bool LoadEcc(const TempDir& dir, const std::string& name, int nid, size_t width, EccPublicKey& key, Bytes* privateValue)
{
    EVP_PKEY* pkey = ReadPrivate(dir, name);
    if (pkey == nullptr)
        return false;
    Bytes point = Param(pkey, OSSL_PKEY_PARAM_EC_PUB_X, width);
    const Bytes y = Param(pkey, OSSL_PKEY_PARAM_EC_PUB_Y, width);
    point.insert(point.end(), y.begin(), y.end());
    if (privateValue != nullptr)
        *privateValue = Param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, width);
    EVP_PKEY_free(pkey);
    return key.SetKey(nid, point.data(), static_cast<uint32_t>(point.size())) == OK;
}

// A DER ECDSA signature as r || s, each `width` bytes.
Bytes RawEcdsa(const Bytes& der, size_t width)
{
    const unsigned char* cursor = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    Bytes raw(2 * width);
    if (sig != nullptr) {
        BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), static_cast<int>(width));
        BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + width, static_cast<int>(width));
        ECDSA_SIG_free(sig);
    }
    return raw;
}

} // namespace

TEST(RsaPublicKey, VerifiesPkcs1AndPssSignaturesFromOpenSsl)
{
    TempDir dir;
    TestSupport::WriteText(dir / "message.txt", kMessage);
    const struct {
        const char* key;
        const char* digest;
        std::vector<std::string> options;
        int padding;
        int expected;
    } cases[] = {
        {"rsa2048", "sha256", {}, PaddingPkcs1, OK},
        {"rsa2048", "sha1", {}, PaddingPkcs1, OK},
        {"rsa2048", "sha256", {"-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:digest"}, PaddingPssOrOaep, OK},
        {"rsa2048", "sha384", {"-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:digest"}, PaddingPssOrOaep, OK},
        // The salt must be as long as the hash.
        {"rsa2048", "sha256", {"-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:0"}, PaddingPssOrOaep,
         ERR_SIGNATURE_INVALID},
        // The wrong scheme for the signature.
        {"rsa2048", "sha256", {}, PaddingPssOrOaep, ERR_SIGNATURE_INVALID},
        {"rsa4096", "sha512", {}, PaddingPkcs1, OK},
        {"rsa4096", "sha512", {"-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:digest"}, PaddingPssOrOaep, OK},
    };
    for (const std::string name : {"rsa2048", "rsa4096"})
        ASSERT_TRUE(TestSupport::GenerateKey(dir, name, name));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.digest + " padding " + std::to_string(c.padding));
        std::vector<std::string> args = {"dgst", std::string("-") + c.digest, "-sign", std::string(c.key) + ".pem"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-out", "sig.bin", "message.txt"});
        ASSERT_TRUE(OpenSsl(dir, args));
        Bytes signature = TestSupport::ReadFileBytes(dir / "sig.bin");

        RsaPublicKey key;
        ASSERT_TRUE(LoadRsa(dir, c.key, key));
        auto hash = HashOf(c.digest, kMessage);
        EXPECT_EQ(key.Verify(hash.get(), signature.data(), static_cast<uint32_t>(signature.size()), c.padding), c.expected);

        if (c.expected == OK) {
            signature[signature.size() / 2] ^= 0x01;
            EXPECT_EQ(key.Verify(hash.get(), signature.data(), static_cast<uint32_t>(signature.size()), c.padding),
                      ERR_SIGNATURE_INVALID);
            auto other = HashOf(c.digest, kMessage + "x");
            signature[signature.size() / 2] ^= 0x01;
            EXPECT_EQ(key.Verify(other.get(), signature.data(), static_cast<uint32_t>(signature.size()), c.padding),
                      ERR_SIGNATURE_INVALID);
        }
    }
}

TEST(RsaPublicKey, VerifyRawAndArgumentChecks)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "key"));
    const Bytes raw = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    TestSupport::WriteFile(dir / "raw.bin", raw);
    ASSERT_TRUE(OpenSsl(dir, {"pkeyutl", "-sign", "-inkey", "key.pem", "-pkeyopt", "rsa_padding_mode:pkcs1", "-in",
                              "raw.bin", "-out", "raw.sig"}));
    const Bytes signature = TestSupport::ReadFileBytes(dir / "raw.sig");
    RsaPublicKey key;
    ASSERT_TRUE(LoadRsa(dir, "key", key));
    const uint32_t size = static_cast<uint32_t>(signature.size());

    EXPECT_EQ(key.VerifyRaw(raw.data(), 10, signature.data(), size), OK);
    EXPECT_EQ(key.VerifyRaw(raw.data(), 9, signature.data(), size), ERR_SIGNATURE_INVALID);
    EXPECT_EQ(key.VerifyRaw(raw.data(), 10, signature.data(), size - 1), ERR_OPERATION_FAILED);
    EXPECT_EQ(key.VerifyRaw(nullptr, 10, signature.data(), size), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.VerifyRaw(raw.data(), 10, signature.data(), 0), ERR_INVALID_PARAMETER);

    HashSha256 hash;
    EXPECT_EQ(key.Verify(nullptr, signature.data(), size, PaddingPkcs1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.Verify(&hash, signature.data(), size, PaddingEcc), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.Verify(&hash, signature.data(), size - 1, PaddingPkcs1), ERR_OPERATION_FAILED);

    RsaPublicKey empty;
    EXPECT_EQ(empty.VerifyRaw(raw.data(), 10, signature.data(), size), ERR_OPERATION_FAILED);
}

TEST(RsaPublicKey, EncryptsForOpenSslDecryption)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "key"));
    RsaPublicKey key;
    ASSERT_TRUE(LoadRsa(dir, "key", key));
    const Bytes secret = {0x4B, 0x6C, 0x69, 0x63, 0x20, 0x73, 0x65, 0x7A, 0x65, 0x6E, 0x69, 0x00, 0xFF};

    uint32_t size = 0;
    ASSERT_EQ(key.Encrypt(secret.data(), 13, nullptr, &size, PaddingPkcs1), OK);
    EXPECT_EQ(size, 256u);

    const struct {
        int padding;
        std::vector<std::string> options;
    } cases[] = {
        {PaddingPkcs1, {"-pkeyopt", "rsa_padding_mode:pkcs1"}},
        {PaddingPssOrOaep,
         {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha256", "-pkeyopt", "rsa_mgf1_md:sha256"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding);
        Bytes cryptogram(300);
        uint32_t length = static_cast<uint32_t>(cryptogram.size());
        ASSERT_EQ(key.Encrypt(secret.data(), 13, cryptogram.data(), &length, c.padding), OK);
        ASSERT_EQ(length, 256u);
        cryptogram.resize(length);
        TestSupport::WriteFile(dir / "ct.bin", cryptogram);
        std::vector<std::string> args = {"pkeyutl", "-decrypt", "-inkey", "key.pem", "-in", "ct.bin", "-out", "pt.bin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(OpenSsl(dir, args));
        EXPECT_EQ(TestSupport::ReadFileBytes(dir / "pt.bin"), secret);
    }

    Bytes small(255);
    uint32_t smallLength = 255;
    EXPECT_EQ(key.Encrypt(secret.data(), 13, small.data(), &smallLength, PaddingPkcs1), ERR_BUFFER_TOO_SMALL);
    Bytes out(256);
    uint32_t outLength = 256;
    EXPECT_EQ(key.Encrypt(secret.data(), 13, out.data(), nullptr, PaddingPkcs1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.Encrypt(nullptr, 13, out.data(), &outLength, PaddingPkcs1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.Encrypt(secret.data(), 13, out.data(), &outLength, 2), ERR_INVALID_PARAMETER);
    const Bytes tooLong(250, 0x55);
    EXPECT_EQ(key.Encrypt(tooLong.data(), 250, out.data(), &outLength, PaddingPkcs1), ERR_OPERATION_FAILED);
}

TEST(RsaPublicKey, LoadsKeysAndSetsFlags)
{
    RsaPublicKey key;
    EXPECT_EQ(key.GetKeyType(), 0u);
    EXPECT_EQ(key.GetKind(), CoreObject::KindKey);
    key.SetCardObjectId(77);
    key.SetAttributeFlag(1, true);
    const uint8_t modulus[] = {0xC1, 0x02, 0x03};
    const uint8_t exponent[] = {0x03};
    EXPECT_EQ(key.SetKey(nullptr, 3, exponent, 1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetKey(modulus, 3, exponent, 0), ERR_INVALID_PARAMETER);
    ASSERT_EQ(key.SetKey(modulus, 3, exponent, 1), OK);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(key.GetAttributeFlag(i), i == 2 || i == 4 || i == 7) << i;
    EXPECT_EQ(key.GetCardObjectId(), 0u);

    EXPECT_EQ(key.LoadFromPem(nullptr), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.LoadFromPem("-----BEGIN PUBLIC KEY-----\nnonsense\n-----END PUBLIC KEY-----\n"), ERR_INVALID_PARAMETER);

    const CardPublicKeyRSA card(modulus, 3, exponent, 1);
    RsaPublicKey fromCard;
    ASSERT_EQ(fromCard.LoadFromCardPublicKey(&card), OK);
    EXPECT_EQ(Bytes(fromCard.GetModulus(), fromCard.GetModulus() + 3), Bytes(modulus, modulus + 3));
    const CardPublicKeyECC ecc(1, modulus, 3);
    EXPECT_EQ(fromCard.LoadFromCardPublicKey(&ecc), ERR_INVALID_PARAMETER);
    EXPECT_EQ(fromCard.LoadFromCardPublicKey(nullptr), ERR_INVALID_PARAMETER);
}

TEST(EccPublicKey, VerifiesEcdsaSignaturesFromOpenSsl)
{
    TempDir dir;
    TestSupport::WriteText(dir / "message.txt", kMessage);
    const struct {
        const char* curve;
        int nid;
        size_t width;
        const char* digest;
    } cases[] = {{"P-384", NID_secp384r1, 48, "sha384"}, {"P-384", NID_secp384r1, 48, "sha256"},
                 {"P-521", NID_secp521r1, 66, "sha512"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.curve) + " " + c.digest);
        ASSERT_TRUE(TestSupport::GenerateKey(dir, c.curve, "key"));
        ASSERT_TRUE(OpenSsl(dir, {"dgst", std::string("-") + c.digest, "-sign", "key.pem", "-out", "sig.der", "message.txt"}));
        Bytes signature = RawEcdsa(TestSupport::ReadFileBytes(dir / "sig.der"), c.width);
        EccPublicKey key;
        ASSERT_TRUE(LoadEcc(dir, "key", c.nid, c.width, key, nullptr));
        auto hash = HashOf(c.digest, kMessage);
        const uint32_t size = static_cast<uint32_t>(signature.size());
        EXPECT_EQ(key.Verify(hash.get(), signature.data(), size, PaddingEcc), OK);
        EXPECT_EQ(key.VerifyRaw(hash->GetValue(), hash->GetLength(), signature.data(), size), OK);
        EXPECT_EQ(key.Verify(hash.get(), signature.data(), size, PaddingPkcs1), ERR_INVALID_PARAMETER);
        signature[3] ^= 0x40;
        EXPECT_EQ(key.Verify(hash.get(), signature.data(), size, PaddingEcc), ERR_SIGNATURE_INVALID);
        EXPECT_EQ(key.Verify(hash.get(), signature.data(), size - 1, PaddingEcc), ERR_SIGNATURE_INVALID);
        EXPECT_EQ(key.Verify(hash.get(), nullptr, size, PaddingEcc), ERR_INVALID_PARAMETER);
    }
}

TEST(EccPublicKey, SharedSecretMatchesOpenSslDerive)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-384", "card"));
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "P-384", "host"));
    ASSERT_TRUE(OpenSsl(dir, {"pkey", "-in", "card.pem", "-pubout", "-out", "card.pub"}));
    ASSERT_TRUE(OpenSsl(dir, {"pkeyutl", "-derive", "-inkey", "host.pem", "-peerkey", "card.pub", "-out", "secret.bin"}));

    EccPublicKey cardKey;
    ASSERT_TRUE(LoadEcc(dir, "card", NID_secp384r1, 48, cardKey, nullptr));
    EccPublicKey hostKey;
    Bytes hostPrivate;
    ASSERT_TRUE(LoadEcc(dir, "host", NID_secp384r1, 48, hostKey, &hostPrivate));

    uint32_t size = 0;
    ASSERT_EQ(cardKey.Encrypt(hostPrivate.data(), 48, nullptr, &size, PaddingEcc), OK);
    EXPECT_EQ(size, 48u);
    Bytes secret(48);
    ASSERT_EQ(cardKey.Encrypt(hostPrivate.data(), 48, secret.data(), &size, PaddingEcc), OK);
    EXPECT_EQ(secret, TestSupport::ReadFileBytes(dir / "secret.bin"));

    uint32_t small = 47;
    EXPECT_EQ(cardKey.Encrypt(hostPrivate.data(), 48, secret.data(), &small, PaddingEcc), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(cardKey.Encrypt(hostPrivate.data(), 48, secret.data(), &size, PaddingPkcs1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(cardKey.Encrypt(nullptr, 48, secret.data(), &size, PaddingEcc), ERR_INVALID_PARAMETER);
}

TEST(EccPublicKey, CurveTableAndCardKeys)
{
    const EccCurve* curve = FindCurveByCode(1);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->nid, 715);
    EXPECT_EQ(curve->coordinateLength, 48u);
    EXPECT_EQ(FindCurveByCode(2), nullptr);

    const Bytes point(96, 0x11);
    EccPublicKey key;
    ASSERT_EQ(key.LoadFromCardPublicKey(std::make_unique<CardPublicKeyECC>(1, point.data(), 96).get()), OK);
    EXPECT_EQ(key.GetCurveNid(), NID_secp384r1);
    EXPECT_EQ(key.GetPointLength(), 96u);
    EXPECT_TRUE(key.GetAttributeFlag(7));
    EXPECT_EQ(key.GetKeyType(), 7u);
    const CardPublicKeyECC unknownCurve(2, point.data(), 96);
    EXPECT_EQ(key.LoadFromCardPublicKey(&unknownCurve), ERR_INVALID_PARAMETER);
    const CardPublicKeyRSA rsa(point.data(), 96, point.data(), 1);
    EXPECT_EQ(key.LoadFromCardPublicKey(&rsa), ERR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetKey(NID_secp384r1, nullptr, 96), ERR_INVALID_PARAMETER);

    // A point that is not on the curve cannot make a key.
    HashSha384 hash;
    const Bytes signature(96, 0x01);
    EXPECT_EQ(key.Verify(&hash, signature.data(), 96, PaddingEcc), ERR_OPERATION_FAILED);
    uint8_t code = 0;
    EXPECT_TRUE(key.GetCardCurveCode(&code));
    EXPECT_EQ(code, 1);
}
