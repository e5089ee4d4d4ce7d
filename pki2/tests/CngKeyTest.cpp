// CNG keys on the stand-in's software key storage provider, checked with
// openssl; the CNG blob converters on blobs of the wrong kind or size.
#include "BareProvider.h"

#include "pki2/GlobalOpts.h"

#include "pki2/KeyFlags.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/QelPKI2Exception.h"

#include <platform/NCrypt.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace QelPKI2Lib;
using qelwin::DWORD;

namespace {

using Bytes = IPrivateKey::Bytes;

// Gives the digest that SignData expects; the signing calls here take a hash and not the text
// itself.
Bytes Sha256(const std::string& text)
{
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// ASSERT_NE returns from this helper only, not from the calling test. If the file cannot be
// opened, the test goes on and fails later, when openssl finds no public key.
void WritePublicKey(EVP_PKEY* key, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    PEM_write_PUBKEY(file, key);
    std::fclose(file);
}

// A key folder of its own in a private data folder, made once.
class CngKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        // Set before a test opens the storage provider, so that the key files land below the
        // temporary directory, where the tests look for them in "qel-keys".
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        // ORed in so that GUI flags already set stay as they are.
        GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoExportKeyQuestion;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // Usable only between SetUpTestSuite and TearDownTestSuite, since s_dir is null outside them.
    static std::string Path(const std::string& name) { return (*s_dir) / name; }

    void SetUp() override
    {
        ASSERT_EQ(qelwin::NCryptOpenStorageProvider(&m_storage, qelwin::MS_KEY_STORAGE_PROVIDER, 0), 0);
    }
    // Keys held by a test are locals of its body and are destroyed before this runs, so the
    // storage handle outlives them.
    void TearDown() override { qelwin::NCryptFreeObject(m_storage); }

    // A new software key of that algorithm and usage.
    std::unique_ptr<PrivateKeyCNG> Create(const wchar_t* algorithm, const wchar_t* name, DWORD usage,
                                          DWORD exportPolicy = 0)
    {
        // Usage and export policy are set between creation and NCryptFinalizeKey, because they
        // belong to the key being generated. The checks are EXPECT and not ASSERT, since ASSERT
        // needs a function that returns void.
        qelwin::NCRYPT_KEY_HANDLE key = 0;
        EXPECT_EQ(qelwin::NCryptCreatePersistedKey(m_storage, &key, algorithm, name, 0, 0), 0);
        EXPECT_EQ(qelwin::NCryptSetProperty(key, qelwin::NCRYPT_KEY_USAGE_PROPERTY,
                                            reinterpret_cast<const qelwin::BYTE*>(&usage), sizeof usage, 0),
                  0);
        EXPECT_EQ(qelwin::NCryptSetProperty(key, qelwin::NCRYPT_EXPORT_POLICY_PROPERTY,
                                            reinterpret_cast<const qelwin::BYTE*>(&exportPolicy), sizeof exportPolicy,
                                            0),
                  0);
        EXPECT_EQ(qelwin::NCryptFinalizeKey(key, 0), 0);
        // From here the wrapper stands for the handle, and the tests do not free it themselves.
        // The provider it points to is a fixture member, so it lives longer than a key held in a
        // test body.
        auto made = std::make_unique<PrivateKeyCNG>(key, PrivateKeyCNG::WString());
        made->SetProvider(&m_provider);
        return made;
    }

    static TestSupport::TempDir* s_dir;
    qelwin::NCRYPT_PROV_HANDLE m_storage = 0;
    // The name is more than a label: the refusals in RequestsAndProofsNeedTheMinidriver quote it
    // in their messages.
    BareProvider m_provider{IProvider::CngKsp, L"Microsoft Software Key Storage Provider"};
};

TestSupport::TempDir* CngKeyTest::s_dir = nullptr;

TEST_F(CngKeyTest, RsaSignaturesVerifyWithOpenssl)
{
    auto key = Create(qelwin::BCRYPT_RSA_ALGORITHM, L"cng-rsa", qelwin::NCRYPT_ALLOW_ALL_USAGES);
    EXPECT_EQ(key->GetName(), L"cng-rsa");
    EXPECT_EQ(key->GetAlg(), IPrivateKey::AlgRSA);
    // Create sets no length, so 2048 is the provider's own default for RSA.
    EXPECT_EQ(key->GetKeySize(), 2048);
    // The value KeyUsageToKeyFlags gives for all usages, 0x00FFFFFF, as the table in
    // KeyUsagesAndTheKeySpecsTheyGive shows.
    EXPECT_EQ(key->GetKeySpec(), 0x1802u);
    // GetPublicEVP_PKEY hands over a key that the caller must free, which the deleter does on
    // every way out of the test.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(key->GetPublicEVP_PKEY(), EVP_PKEY_free);
    ASSERT_TRUE(publicKey);
    WritePublicKey(publicKey.get(), Path("cng-rsa.pub"));
    const Bytes digest = Sha256("signed through CNG");
    TestSupport::WriteFile(Path("digest"), TestSupport::Bytes(digest.begin(), digest.end()));

    Bytes signature;
    // The hash name is matched without regard to case: "Sha256" works here and "sha256" below,
    // while "SHA-256" with its hyphen is refused. The second argument is the padding, with
    // OpenSSL's numbers: 1 for PKCS #1 v1.5 and 6 for PSS.
    key->SignData("Sha256", 1, digest, signature);
    TestSupport::WriteFile(Path("pkcs1.sig"), TestSupport::Bytes(signature.begin(), signature.end()));
    // openssl gets bare file names, relative to the directory passed first, which is the one Path
    // writes to.
    EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "cng-rsa.pub", "-in", "digest",
                                              "-sigfile", "pkcs1.sig", "-pkeyopt", "digest:sha256"}));
    // PSS with a salt as long as the hash.
    key->SignData("sha256", 6, digest, signature);
    TestSupport::WriteFile(Path("pss.sig"), TestSupport::Bytes(signature.begin(), signature.end()));
    EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "cng-rsa.pub", "-in", "digest",
                                              "-sigfile", "pss.sig", "-pkeyopt", "digest:sha256", "-pkeyopt",
                                              "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:32"}));

    // Each of the two bad calls has one wrong argument only, the hash name here and the padding
    // next, so the error number shows which check refused it.
    const QelPKI2Exception name = Caught([&] { key->SignData("SHA-256", 1, digest, signature); });
    EXPECT_EQ(name.GetErrorNumber(), 101);
    EXPECT_EQ(name.GetErrorMessage(), L"PrivateKeyCNG::SignData wrong hash algorithm!");
    const QelPKI2Exception padding = Caught([&] { key->SignData("Sha256", 2, digest, signature); });
    EXPECT_EQ(padding.GetErrorNumber(), 102);
    EXPECT_EQ(padding.GetErrorMessage(), L"PrivateKeyCNG::SignData wrong paddign type!");

    // A clone reopens the key through its provider handle.
    std::unique_ptr<IPrivateKey> clone = key->Clone();
    clone->SignData("Sha256", 1, digest, signature);
    // An RSA signature is as long as the modulus: 2048 bits are 256 bytes.
    EXPECT_EQ(signature.size(), 256u);
}

TEST_F(CngKeyTest, EcdsaSignatureIsRAndSThatOpensslVerifies)
{
    auto key = Create(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"cng-p256", 0x2);
    EXPECT_EQ(key->GetAlg(), IPrivateKey::AlgECC);
    // Usage 0x2 alone maps to the signing key spec, in contrast to the RSA key above with all
    // usages.
    EXPECT_EQ(key->GetKeySpec(), static_cast<uint32_t>(Sign));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(key->GetPublicEVP_PKEY(), EVP_PKEY_free);
    ASSERT_TRUE(publicKey);
    WritePublicKey(publicKey.get(), Path("cng-p256.pub"));
    const Bytes digest = Sha256("signed with a curve");
    TestSupport::WriteFile(Path("ec-digest"), TestSupport::Bytes(digest.begin(), digest.end()));
    Bytes signature;
    // The hash name is not looked at for a curve key.
    key->SignData("no such hash", 0, digest, signature);
    // R and S follow each other with 32 bytes each for P-256. This must hold before the code below
    // reads 32 bytes from offset 32.
    ASSERT_EQ(signature.size(), 64u);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // openssl wants the DER form of R and S, so the raw halves are repacked. ECDSA_SIG_set0 takes
    // over both numbers, which is why only sig is freed.
    ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), 32, nullptr), BN_bin2bn(signature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // With der null, i2d_ECDSA_SIG allocates the buffer itself, so it has to be released with
    // OPENSSL_free.
    const int length = i2d_ECDSA_SIG(sig, &der);
    TestSupport::WriteFile(Path("ec.sig"), TestSupport::Bytes(der, der + length));
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "cng-p256.pub", "-in",
                                              "ec-digest", "-sigfile", "ec.sig"}));
}

// The key file the software provider keeps, as openssl reads it.
EVP_PKEY* KeyFileOf(const std::string& path)
{
    // A missing file and one that does not parse both give null, which the caller must check. A
    // key that is returned belongs to the caller.
    FILE* file = std::fopen(path.c_str(), "r");
    EVP_PKEY* key = file != nullptr ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file != nullptr)
        std::fclose(file);
    return key;
}

TEST_F(CngKeyTest, PrivateKeysLeaveOnlyByTheirExportPolicy)
{
    // The file name is the key's name in hexadecimal, byte by byte: "cng" gives 636e67 and "-"
    // gives 2d. Changing a name here means changing its file too.
    struct Case {
        const wchar_t* algorithm;
        const wchar_t* name;
        const char* file;
    } cases[] = {{qelwin::BCRYPT_RSA_ALGORITHM, L"cng-export-rsa", "636e672d6578706f72742d727361.pem"},
                 {qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"cng-export-ec", "636e672d6578706f72742d6563.pem"}};
    for (const Case& c : cases) {
        auto key = Create(c.algorithm, c.name, 0x2, qelwin::NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG);
        key->GetAlg();
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> exported(key->GetPrivateEVP_PKEY(), EVP_PKEY_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> stored(KeyFileOf(Path("qel-keys/") + c.file),
                                                                  EVP_PKEY_free);
        ASSERT_TRUE(exported && stored) << c.file;
        // EVP_PKEY_eq compares the public parts and parameters only, so the DER comparison that
        // follows is what covers the private values.
        EXPECT_EQ(EVP_PKEY_eq(exported.get(), stored.get()), 1) << c.file;
        // The expected bytes come from the stored file and not from the exported key, so both
        // export methods are held against the same independent source.
        EXPECT_EQ(key->GetPrivateKey(), [&] {
            unsigned char* der = nullptr;
            const int length = i2d_PrivateKey(stored.get(), &der);
            Bytes bytes(der, der + length);
            OPENSSL_free(der);
            return bytes;
        }()) << c.file;
    }
    // No export policy is passed, so Create sets 0, which allows no export.
    auto locked = Create(qelwin::BCRYPT_RSA_ALGORITHM, L"cng-locked", 0x2);
    locked->GetAlg();
    // EVP_PKEY_free is reached only if the export wrongly succeeds; it then releases the key, and
    // the test fails for want of an exception.
    const QelPKI2Exception refused = Caught([&] { EVP_PKEY_free(locked->GetPrivateEVP_PKEY()); });
    EXPECT_EQ(refused.GetErrorNumber(), 101);
    EXPECT_EQ(refused.GetErrorMessage(), L"NCryptExportKey (RSAFULLPRIVATEBLOB) failed for key 'cng-locked'!");
}

TEST_F(CngKeyTest, KeyUsagesAndTheKeySpecsTheyGive)
{
    // Signing (0x2) gives 0x01 and key agreement (0x4) gives 0x800, and the two combine: 0x6 gives
    // 0x801. Decryption (0x1) does not add to signing but replaces it: 0x3 gives 0x02, not 0x03.
    // The full mask has a value of its own.
    struct Case {
        uint32_t usage;
        uint32_t flags;
    } cases[] = {{0x00FFFFFF, 0x1802}, {0x2, 0x01}, {0x3, 0x02}, {0x1, 0x02}, {0x4, 0x800}, {0x6, 0x801}};
    for (const Case& c : cases)
        EXPECT_EQ(PrivateKeyCNG::KeyUsageToKeyFlags(c.usage), c.flags) << std::hex << c.usage;

    // A key-agreement key has no key spec to reopen it with.
    auto agreement = Create(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"cng-agreement", 0x4);
    // Usage 0x4 yields only 0x800, neither a signing nor a decryption spec, so Clone refuses
    // before there is a second key.
    const QelPKI2Exception clone = Caught([&] { agreement->Clone(); });
    EXPECT_EQ(clone.GetErrorNumber(), 102);
    EXPECT_EQ(clone.GetErrorMessage(), L"Wrong KeySpec!");
}

TEST_F(CngKeyTest, RequestsAndProofsNeedTheMinidriver)
{
    auto key = Create(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"cng-request", 0x2);
    const std::wstring provider = L"Microsoft Software Key Storage Provider";
    // The key itself is a valid signing key; the refusals depend on the provider, whose name each
    // message carries.
    EXPECT_EQ(Caught([&] { key->ExportRequest(); }).GetErrorMessage(),
              L"Can not export Request for provider '" + provider + L"'!");
    EXPECT_EQ(Caught([&] { key->ImportRequest("request"); }).GetErrorMessage(),
              L"Can not import Request for provider '" + provider + L"'!");
    EXPECT_EQ(Caught([&] { key->DeleteRequest(); }).GetErrorMessage(),
              L"Delete request is not supported for provider '" + provider + L"'!");
    // Output arguments of the call; they are not looked at afterwards, since the call is expected
    // to throw.
    std::string oid;
    Bytes value;
    const QelPKI2Exception proof = Caught([&] { key->GetAttributeSmartCardInfo(oid, value); });
    EXPECT_EQ(proof.GetErrorNumber(), 210);
    EXPECT_EQ(proof.GetErrorMessage(), L"GetAttributeSmartCardInfo is not supported for provider '" + provider + L"'!");
}

TEST_F(CngKeyTest, DeletedKeyLeavesNoFileAndNoHandle)
{
    auto key = Create(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"cng-deleted", 0x2);
    // "cng-deleted" in UTF-8 hexadecimal.
    const std::string file = Path("qel-keys/636e672d64656c65746564.pem");
    // Asserted before the deletion, so that the file's absence afterwards cannot come from a wrong
    // path.
    ASSERT_TRUE(std::filesystem::exists(file));
    key->DeleteKey();
    EXPECT_FALSE(std::filesystem::exists(file));
    // Destroys the wrapper after its key is gone, so its destructor has to cope with a deleted
    // key.
    key.reset();
}

TEST(CngKeyBlobs, BlobsOfTheWrongKindOrSizeAreRefused)
{
    // Writes a number as four bytes, lowest first, as the blob headers hold it: 0x31415352 becomes
    // 52 53 41 31, which reads "RSA1".
    auto word = [](uint32_t value) {
        return Bytes{static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                     static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // "ECS2" is a private magic; ECDH magics are no private ones.
    const Bytes ecs2 = join({word(0x32534345), word(32), Bytes(96, 1)});
    // The size is right for a P-256 private blob, X, Y and the private number at 32 bytes each, so
    // only the magic can be the reason for the refusal.
    EXPECT_EQ(Caught([&] { EVP_PKEY_free(PrivateKeyCNG::GetPublicECCKey(ecs2)); }).GetErrorMessage(),
              L"ECC magic is wrong!");
    // The reverse case: a blob of private size whose magic, "ECK2", is for ECDH, given to the
    // private converter.
    const Bytes ecdh = join({word(0x324B4345), word(32), Bytes(96, 1)});
    EXPECT_EQ(Caught([&] { EVP_PKEY_free(PrivateKeyCNG::GetPrivateECCKey(ecdh)); }).GetErrorNumber(), 216);
    // The magic is right for a public ECDSA key, but X and Y need 2 * 32 = 64 bytes and only 63
    // follow the header.
    const Bytes ecShort = join({word(0x31534345), word(32), Bytes(63, 1)});
    EXPECT_EQ(Caught([&] { EVP_PKEY_free(PrivateKeyCNG::GetPublicECCKey(ecShort)); }).GetErrorNumber(), 216);

    // An RSA public blob: exponent and modulus only; one cut short is refused.
    const Bytes rsa1 = join({word(0x31415352), word(2048), word(3), word(256), word(0), word(0),
                             Bytes{0x01, 0x00, 0x01}, Bytes(256, 0xC5)});
    // The header of rsa1 is six words: magic, bit length, then the sizes of exponent, modulus and
    // the two primes. With 24 header bytes, 3 for the exponent and 256 for the modulus, the blob
    // is 283 bytes long.
    RsaKeyBlobParts parts;
    PrivateKeyCNG::ParseKeyBlobStructure(rsa1, parts);
    EXPECT_EQ(parts.publicExponent, (Bytes{0x01, 0x00, 0x01}));
    EXPECT_EQ(parts.modulus.size(), 256u);
    // The header gives both primes a size of 0, so nothing is filled in for them.
    EXPECT_TRUE(parts.prime1.empty());
    // One byte less, 282, no longer holds what the header announces.
    const Bytes cut(rsa1.begin(), rsa1.end() - 1);
    EXPECT_EQ(Caught([&] { PrivateKeyCNG::ParseKeyBlobStructure(cut, parts); }).GetErrorNumber(), 215);
    const Bytes rsa3Header = join({word(0x33415352), word(2048), word(3), word(256), word(128), word(128),
                                   Bytes{0x01, 0x00, 0x01}, Bytes(256, 0xC5)});
    // This header announces two primes of 128 bytes, but the data ends after the modulus. The
    // parser must check the announced sizes against the blob before it reads them.
    EXPECT_EQ(Caught([&] { PrivateKeyCNG::ParseKeyBlobStructure(rsa3Header, parts); }).GetErrorNumber(), 215);
    // Just the four bytes of the "RSA2" magic: a right magic is not enough when the rest of the
    // header is absent.
    EXPECT_EQ(Caught([&] { PrivateKeyCNG::ParseKeyBlobStructure(word(0x32415352), parts); }).GetErrorMessage(),
              L"not RSAPRIVKEY or RSAPUBKEY");
}

} // namespace
