// The CNG provider over the stand-in's software key storage provider: the
// installed providers, the algorithm lists, RSA and P-256 keys generated and
// imported, checked against OpenSSL's keys, and the refusals.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "BareProvider.h"
#include "KeyOutlivesProvider.h"

#include "pki2/GlobalOpts.h"
#include "pki2/KeyFlags.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/ProviderCNG.h"

#include <platform/NCrypt.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>

using namespace QelPKI2Lib;

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Copies four bytes in the machine's own order, with no alignment needed. On a little-endian
// machine the bytes E, C, S, 2 read as 0x32534345, the form the tests compare with. The offset
// isn't checked: four bytes must exist from there on.
uint32_t WordAt(const IProvider::Bytes& blob, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, blob.data() + offset, sizeof value);
    return value;
}

// Name and OID must match in the same record; a name in one record and the OID in another doesn't
// count.
bool HasAlgorithm(const std::vector<AlgInfo>& list, const char* name, const char* oid)
{
    for (const AlgInfo& record : list)
        if (record.name == name && record.oid == oid)
            return true;
    return false;
}

// A P-256 key whose public x coordinate starts with a zero byte.
EC_KEY* KeyWithShortX()
{
    // About one key in 256 has such a coordinate, so 20000 attempts practically never run out; if
    // they do, the result is null. The caller owns the returned key.
    for (int i = 0; i < 20000; ++i) {
        EC_KEY* key = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
        BIGNUM* x = BN_new();
        // The conditions run left to right, so nothing is generated when an allocation failed.
        // BN_num_bytes leaves out leading zeros: fewer than 32 bytes means that the 32-byte form
        // begins with a zero.
        if (key != nullptr && x != nullptr && EC_KEY_generate_key(key) == 1 &&
            EC_POINT_get_affine_coordinates(EC_KEY_get0_group(key), EC_KEY_get0_public_key(key), x, nullptr,
                                            nullptr) == 1 &&
            BN_num_bytes(x) < 32) {
            BN_free(x);
            return key;
        }
        // Reached for each rejected key and also after a failed allocation; both free functions
        // accept null.
        BN_free(x);
        EC_KEY_free(key);
    }
    return nullptr;
}

// A key folder of its own in a private data folder, made once.
class ProviderCngTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, so the data folder is already redirected when
    // the first m_provider is constructed.
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        // The bit is added to the flags of the shared options instance; the others keep their
        // values.
        GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoExportKeyQuestion;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static TestSupport::TempDir* s_dir;
    // Built anew for each test, while the key folder is shared by the whole suite. Tests therefore
    // use container names of their own, such as ksp-gen-... and ksp-imp-..., so as not to meet
    // each other's keys.
    ProviderCNG m_provider{qelwin::MS_KEY_STORAGE_PROVIDER};
};

TestSupport::TempDir* ProviderCngTest::s_dir = nullptr;

TEST_F(ProviderCngTest, EveryListedStorageProviderInItsOrder)
{
    std::vector<std::shared_ptr<IProvider>> providers;
    ProviderCNG::LoadProviders(providers);
    // The smart-card provider opens only where the card service runs; one
    // that cannot be opened is passed over.
    ASSERT_GE(providers.size(), 1u);
    // The bounds are asserted before indexing: the first entry must exist, and the second is
    // looked at only when there are two.
    ASSERT_LE(providers.size(), 2u);
    EXPECT_EQ(providers[0]->GetProviderName(), qelwin::MS_KEY_STORAGE_PROVIDER);
    if (providers.size() == 2) {
        EXPECT_EQ(providers[1]->GetProviderName(), qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER);
    }
    EXPECT_EQ(providers[0]->GetProviderType(), IProvider::CngKsp);
}

TEST_F(ProviderCngTest, AlgorithmListsCarryTheirOids)
{
    const std::vector<AlgInfo> keys = m_provider.GetSupportedKeys();
    EXPECT_TRUE(HasAlgorithm(keys, "RSA", "1.2.840.113549.1.1.1"));
    const std::vector<AlgInfo> sign = m_provider.GetSupportedSignAlgorithms();
    EXPECT_TRUE(HasAlgorithm(sign, "ECDSA_P256", "1.2.840.10045.3.1.7"));
    EXPECT_TRUE(HasAlgorithm(sign, "ECDSA_P384", "1.3.132.0.34"));
    ASSERT_FALSE(sign.empty());
    // The PSS entry has to close the list, so its position is checked as well as its name and OID.
    EXPECT_EQ(sign.back().name, "rsassaPss");
    EXPECT_EQ(sign.back().oid, "1.2.840.113549.1.1.10");
    const std::vector<AlgInfo> hashes = m_provider.GetSupportedHashAlgorithms();
    EXPECT_TRUE(HasAlgorithm(hashes, "SHA256", "2.16.840.1.101.3.4.2.1"));
    EXPECT_EQ(hashes.size(), 4u);
    // Three flags go in and two come out: Exportable has no counterpart in the key generation
    // flags.
    EXPECT_EQ(ProviderCNG::GetKeyGenFlags(MachineKey | OverwriteKey | Exportable),
              qelwin::NCRYPT_MACHINE_KEY_FLAG | qelwin::NCRYPT_OVERWRITE_KEY_FLAG);
}

TEST_F(ProviderCngTest, KeyOutlivingItsProviderAnswers102)
{
    // The helper gets a factory and not m_provider, because it has to end the provider while a key
    // is still held, and the fixture's provider lives until the test is over.
    PKI2Test::ExpectKeyOutlivingItsProviderAnswers102(
        [] { return std::make_unique<ProviderCNG>(qelwin::MS_KEY_STORAGE_PROVIDER); }, L"ksp-orphan", 0);
}

TEST_F(ProviderCngTest, ReleaseWaitsForAKeysCallOnAnotherThread)
{
    PKI2Test::ExpectReleaseWaitsForAKeysCall(
        [] { return std::make_unique<ProviderCNG>(qelwin::MS_KEY_STORAGE_PROVIDER); });
}

TEST_F(ProviderCngTest, ReleaseInsideAKeysCallOnItsThreadFailsAtOnce)
{
    PKI2Test::ExpectReleaseInsideAKeysCallFailsAtOnce(
        [] { return std::make_unique<ProviderCNG>(qelwin::MS_KEY_STORAGE_PROVIDER); });
}

TEST_F(ProviderCngTest, GeneratedKeysAreFoundAgain)
{
    std::shared_ptr<IPrivateKey> rsa = m_provider.GenerateKeyRSA(2048, L"ksp-gen-rsa", SignDecrypt, nullptr);
    ASSERT_TRUE(rsa);
    EXPECT_EQ(rsa->GetAlg(), IPrivateKey::AlgRSA);
    EXPECT_EQ(rsa->GetKeySize(), 2048);
    std::shared_ptr<IPrivateKey> ec = m_provider.GenerateKeyECC("1.2.840.10045.3.1.7", L"ksp-gen-p256", Sign, nullptr);
    ASSERT_TRUE(ec);
    EXPECT_EQ(ec->GetAlg(), IPrivateKey::AlgECC);
    EXPECT_EQ(ec->GetProviderName(), qelwin::MS_KEY_STORAGE_PROVIDER);

    const std::vector<IProvider::WString> containers = m_provider.EnumerateContainersImpl();
    EXPECT_NE(std::find(containers.begin(), containers.end(), L"ksp-gen-rsa"), containers.end());
    EXPECT_NE(std::find(containers.begin(), containers.end(), L"ksp-gen-p256"), containers.end());
    // Opening by container name is compared with the generated key through the public halves,
    // which shows that the name leads to the same key pair.
    std::shared_ptr<IPrivateKey> reopened = m_provider.GetKey(L"ksp-gen-p256", 0);
    ASSERT_TRUE(reopened);
    // GetPublicEVP_PKEY hands over a key that the caller must free, hence the PKey owners.
    PKey first(ec->GetPublicEVP_PKEY(), EVP_PKEY_free), again(reopened->GetPublicEVP_PKEY(), EVP_PKEY_free);
    EXPECT_EQ(EVP_PKEY_eq(first.get(), again.get()), 1);
    // An unknown container gives a null key and not an exception, which the check for ksp-gen-k1
    // below relies on too.
    EXPECT_FALSE(m_provider.GetKey(L"ksp-never-made", 0));

    // A curve the provider has no entry for creates nothing.
    const QelPKI2Exception curve =
        Caught([&] { m_provider.GenerateKeyECC("1.3.132.0.10", L"ksp-gen-k1", Sign, nullptr); });
    EXPECT_EQ(curve.GetErrorNumber(), 210);
    EXPECT_EQ(curve.GetErrorMessage(), L"ECC algorithm curve oid 1.3.132.0.10 is not supported by this provider!");
    // The refusal must come before a container is made, or a key of this name would now be found.
    EXPECT_FALSE(m_provider.GetKey(L"ksp-gen-k1", 0));
}

TEST_F(ProviderCngTest, ImportedKeysKeepOpensslsPublicKey)
{
    PKey rsa(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::shared_ptr<IPrivateKey> importedRsa = m_provider.ImportKey(rsa.get(), L"ksp-imp-rsa", SignDecrypt);
    ASSERT_TRUE(importedRsa);
    EXPECT_EQ(importedRsa->GetAlg(), IPrivateKey::AlgRSA);
    PKey rsaBack(importedRsa->GetPublicEVP_PKEY(), EVP_PKEY_free);
    EXPECT_EQ(EVP_PKEY_eq(rsa.get(), rsaBack.get()), 1);

    // A raw pointer for now: the blobs are made from it first, and the EVP_PKEY below becomes its
    // owner.
    EC_KEY* shortX = KeyWithShortX();
    ASSERT_NE(shortX, nullptr);
    const IProvider::Bytes blob = ProviderCNG::MakeEccPrivateBlob(shortX, "ECDSA_P256", L"any");
    EXPECT_EQ(WordAt(blob, 0), 0x32534345u); // "ECS2"
    EXPECT_EQ(WordAt(blob, 4), 32u);
    // Two header words, the magic and the coordinate length, then x, y and the private number at
    // 32 bytes each: 8 + 96 = 104.
    EXPECT_EQ(blob.size(), 8u + 3 * 32);
    // The first byte of x. The leading zero has to be written out, or y and the private number
    // would move forward by a byte.
    EXPECT_EQ(blob[8], 0);
    // The same key gets another magic for key agreement: the algorithm name decides it, not the
    // curve.
    EXPECT_EQ(WordAt(ProviderCNG::MakeEccPrivateBlob(shortX, "ECDH", L"any"), 0), 0x324B4345u); // "ECK2"

    PKey ec(EVP_PKEY_new(), EVP_PKEY_free);
    // On success the EVP_PKEY owns shortX, so it isn't freed separately.
    ASSERT_EQ(EVP_PKEY_assign_EC_KEY(ec.get(), shortX), 1);
    std::shared_ptr<IPrivateKey> importedEc = m_provider.ImportKey(ec.get(), L"ksp-imp-p256", Sign);
    ASSERT_TRUE(importedEc);
    EXPECT_EQ(importedEc->GetAlg(), IPrivateKey::AlgECC);
    PKey ecBack(importedEc->GetPublicEVP_PKEY(), EVP_PKEY_free);
    // With a short x in the key, equality here also shows that the padding survives the way into
    // the provider and back.
    EXPECT_EQ(EVP_PKEY_eq(ec.get(), ecBack.get()), 1);
}

TEST_F(ProviderCngTest, RsaBlobFieldsHaveTheSizesOfTheirNumbers)
{
    PKey key(EVP_RSA_gen(1024), EVP_PKEY_free);
    // A borrowed pointer into `key`, valid only as long as that lives.
    const RSA* rsa = EVP_PKEY_get0_RSA(key.get());
    const IProvider::Bytes blob = ProviderCNG::MakeRsaPrivateBlob(rsa);
    EXPECT_EQ(WordAt(blob, 0), 0x33415352u); // "RSA3"
    EXPECT_EQ(WordAt(blob, 4), 1024u);
    EXPECT_EQ(WordAt(blob, 8), 3u);
    EXPECT_EQ(WordAt(blob, 12), 128u);
    EXPECT_EQ(WordAt(blob, 16), 64u);
    EXPECT_EQ(WordAt(blob, 20), 64u);
    // Six header words make 24 bytes. After them come 3 for the public exponent, 128 each for the
    // modulus and the private exponent, and 64 each for the two primes, their two exponents and
    // the coefficient: 24 + 3 + 256 + 320 = 603.
    EXPECT_EQ(blob.size(), 24u + 3 + 128 * 2 + 64 * 5);
    // The public exponent 65537, big-endian, right after the header.
    EXPECT_EQ(blob[24], 0x01);
    EXPECT_EQ(blob[26], 0x01);
}

TEST_F(ProviderCngTest, CardAdministrationIsRefusedWithoutMinidriver)
{
    const struct {
        std::function<void()> call;
        const wchar_t* message;
    } cases[] = {
        {[&] { m_provider.SetAsDefaultContainer(L"x"); }, L"Set key container as default"},
        {[&] { m_provider.GetDefaultContainer(); }, L"Get default key container"},
        {[&] { m_provider.GetPartnerCertificatesImpl(); }, L"Get partners certificates"},
        {[&] { m_provider.ImportPartnerCertificateImpl("x"); }, L"Importing partner certificate"},
    };
    // The number 210 is shared by all rows, and by the unsupported curve above, so it's the
    // message that tells the refusals apart. A row holds only its beginning; the ending with the
    // provider's name is the same for each.
    for (const auto& row : cases) {
        const QelPKI2Exception e = Caught(row.call);
        EXPECT_EQ(e.GetErrorNumber(), 210);
        EXPECT_EQ(e.GetErrorMessage(), IProvider::WString(row.message) +
                                           L" is not supported for provider 'Microsoft Software Key Storage Provider'!");
    }
}

} // namespace
