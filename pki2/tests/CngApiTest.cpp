// The CNG wrapper and unfinished keys on the stand-in's software key
// storage provider: key flags as the key's policies, keys generated and
// imported, opened, listed; provider properties and algorithm lists.
#include "BareProvider.h"

#include "pki2/CNGApi.h"
#include "pki2/GlobalOpts.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/UnfinishedKey.h"

#include <crypt2/X509Certificate.h>
#include <platform/NCrypt.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace QelPKI2Lib;

namespace {

using Bytes = UnfinishedKey::Bytes;
using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Reads a property as one 32-bit word. The word starts at zero, so a property that writes nothing
// reads as 0.
uint32_t WordProperty(PrivateKeyCNG& key, const wchar_t* property)
{
    uint32_t word = 0;
    unsigned long size = sizeof word;
    key.GetProperty(property, reinterpret_cast<unsigned char*>(&word), size, 0);
    return word;
}

// Appends the four bytes as they lie in memory, so the header words take the host's byte order,
// unlike the big-endian numbers that AppendNumber adds.
void Append(Bytes& blob, uint32_t word)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&word);
    blob.insert(blob.end(), bytes, bytes + sizeof word);
}

// Appends one key number big-endian, padded with leading zeros to the given width. The exponent
// 65537 at width 3 becomes 01 00 01. The function returns void because ASSERT_EQ leaves by a plain
// return, which ends this helper but not its caller.
void AppendNumber(Bytes& blob, EVP_PKEY* key, const char* name, size_t width)
{
    // A null pointer makes OpenSSL allocate the number, which this function then owns and must
    // free.
    BIGNUM* number = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key, name, &number), 1) << name;
    // The offset is kept instead of a pointer, because resize may move the buffer.
    const size_t at = blob.size();
    blob.resize(at + width);
    // BN_bn2binpad returns -1 when the number needs more than width bytes, so this check also
    // catches a field that is too narrow.
    EXPECT_EQ(BN_bn2binpad(number, blob.data() + at, static_cast<int>(width)), static_cast<int>(width));
    // Clears the memory before freeing it, since some of these numbers are private parts of the
    // key.
    BN_clear_free(number);
}

// The "RSAFULLPRIVATEBLOB" of an RSA key with a three-byte exponent.
Bytes FullPrivateBlob(EVP_PKEY* key)
{
    // For a 2048-bit key modulus is 256 and half is 128. The blob is then 24 header bytes, 3 for
    // the exponent, 256 for the modulus, five fields of 128 and a last one of 256: 1179 in all.
    const size_t modulus = static_cast<size_t>(EVP_PKEY_get_size(key));
    const size_t half = modulus / 2;
    Bytes blob;
    for (uint32_t word : {0x33415352u, static_cast<uint32_t>(EVP_PKEY_get_bits(key)), 3u,
                          static_cast<uint32_t>(modulus), static_cast<uint32_t>(half), static_cast<uint32_t>(half)})
        Append(blob, word);
    // The fields have no separators; a reader finds them only by this order and the sizes in the
    // header. Moving one shifts the meaning of those after it.
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_E, 3);
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_N, modulus);
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_FACTOR1, half);
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_FACTOR2, half);
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_EXPONENT1, half);
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_EXPONENT2, half);
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half);
    AppendNumber(blob, key, OSSL_PKEY_PARAM_RSA_D, modulus);
    return blob;
}

// A key folder of its own in a private data folder, made once.
class CngApiTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, so m_api already sees the private data folder
    // when it opens the provider. The folder is shared by the whole suite, so a key left by one
    // test is visible to the next.
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }
    // A key's file is named by the hexadecimal digits of its name: "listed-a" gives
    // 6c69737465642d61.pem. The loop takes unsigned characters so that the shift cannot produce a
    // negative index.
    static std::string KeyFile(const std::string& name)
    {
        static const char kDigits[] = "0123456789abcdef";
        std::string file;
        for (unsigned char c : name) {
            file += kDigits[c >> 4];
            file += kDigits[c & 15];
        }
        return Path("qel-keys/" + file + ".pem");
    }

    // Creates, configures and finalises a persisted key in that order: the policies go on while
    // the key is still unfinished. The key stays in the shared folder, so the caller ends with
    // DeleteKey; a leftover would make the next creation under that name fail.
    std::shared_ptr<PrivateKeyCNG> Generate(const wchar_t* algorithm, const wchar_t* name, uint32_t keyFlags)
    {
        std::unique_ptr<UnfinishedKey> unfinished = m_api.CreatePersistedKey(algorithm, name, 0, 0);
        unfinished->ApplyKeyFlags(keyFlags);
        std::shared_ptr<PrivateKeyCNG> key = unfinished->FinalizeKey(keyFlags);
        key->SetProvider(&m_provider);
        return key;
    }

    static TestSupport::TempDir* s_dir;
    CNGApi m_api{qelwin::MS_KEY_STORAGE_PROVIDER};
    BareProvider m_provider{IProvider::CngKsp, L"Microsoft Software Key Storage Provider"};
};

TestSupport::TempDir* CngApiTest::s_dir = nullptr;

TEST_F(CngApiTest, KeyFlagsBecomeTheKeysPolicies)
{
    // Each row gives the key flags and the three words expected back. Single bits can be read off
    // by comparing rows: 0x40 alone gives UI policy 2 and 0xC0 gives 3, so 0x80 adds the 1. The
    // flag 0x1000 changes none of the three.
    struct Case {
        uint32_t keyFlags;
        uint32_t usage;
        uint32_t exportPolicy;
        uint32_t uiPolicy;
    };
    // A policy not written keeps the provider's default: all usages, no
    // export, no UI policy.
    const Case cases[] = {
        {0x01, 0x2, 0, 0},
        {0x02 | 0x400, 0x3, 0x2, 0},
        {0x1000, 0x00FFFFFF, 0, 0},
        {0xC0, 0x00FFFFFF, 0, 0x3},
        {0x40, 0x00FFFFFF, 0, 0x2},
        {0x20 | 0x800, 0x4, 0x1, 0},
        {0x08 | 0x10, 0x2, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key flags 0x" << std::hex << c.keyFlags);
        // A fresh name for each row keeps the cases apart even if an earlier one failed to delete
        // its key.
        const std::wstring name = L"flags-" + std::to_wstring(index++);
        std::shared_ptr<PrivateKeyCNG> key = Generate(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, name.c_str(), c.keyFlags);
        EXPECT_EQ(WordProperty(*key, qelwin::NCRYPT_KEY_USAGE_PROPERTY), c.usage);
        EXPECT_EQ(WordProperty(*key, qelwin::NCRYPT_EXPORT_POLICY_PROPERTY), c.exportPolicy);
        EXPECT_EQ(WordProperty(*key, qelwin::NCRYPT_UI_POLICY_PROPERTY), c.uiPolicy);
        key->DeleteKey();
    }
}

TEST_F(CngApiTest, ImportedRsaKeyHasTheOpensslKeysPublicHalf)
{
    ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "imported"));
    // openssl's own public half, kept as the reference for the comparison of files further down.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "imported.pem", "-pubout", "-out", "imported.pub"}));
    FILE* file = std::fopen(Path("imported.pem").c_str(), "r");
    ASSERT_NE(file, nullptr);
    PkeyPtr source(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::fclose(file);
    ASSERT_TRUE(source);
    const Bytes blob = FullPrivateBlob(source.get());

    std::unique_ptr<UnfinishedKey> unfinished = m_api.CreatePersistedKey(L"RSA", L"imported", 0, 0);
    unfinished->SetKeyLength(2048);
    unfinished->ApplyKeyFlags(0x02);
    // A blob cut short is refused by the provider, with its property named.
    const QelPKI2Exception cut = Caught([&] {
        // One byte less than the header's sizes add up to. The import is carried out as a property
        // write, which is why the message names SetProperty and the blob type. The refusal leaves
        // the unfinished key usable: the same object takes the whole blob next.
        unfinished->ImportKey(Bytes(blob.begin(), blob.end() - 1), qelwin::BCRYPT_RSAFULLPRIVATE_BLOB);
    });
    EXPECT_EQ(cut.GetErrorNumber(), 203);
    EXPECT_EQ(cut.GetErrorMessage(), L"UnfinishedKey::SetProperty() 'RSAFULLPRIVATEBLOB'");
    EXPECT_EQ(cut.GetSystemErrorNum(), qelwin::NTE_BAD_DATA);
    unfinished->ImportKey(blob, qelwin::BCRYPT_RSAFULLPRIVATE_BLOB);
    std::shared_ptr<PrivateKeyCNG> key = unfinished->FinalizeKey(0x02);
    key->SetProvider(&m_provider);
    key->SetAlgorithm(IPrivateKey::AlgRSA);
    EXPECT_EQ(key->GetName(), L"imported");

    // The caller owns the returned EVP_PKEY, so it goes straight into a freeing pointer.
    PkeyPtr publicKey(key->GetPublicEVP_PKEY(), EVP_PKEY_free);
    ASSERT_TRUE(publicKey);
    file = std::fopen(Path("cng.pub").c_str(), "w");
    ASSERT_NE(file, nullptr);
    PEM_write_PUBKEY(file, publicKey.get());
    // Closing flushes the buffered text; the comparison below reads the file by name and could
    // otherwise find it empty.
    std::fclose(file);
    // PEM of a public key is a fixed encoding of modulus and exponent, so equal files mean equal
    // public halves.
    EXPECT_EQ(TestSupport::ReadFileBytes(Path("cng.pub")), TestSupport::ReadFileBytes(Path("imported.pub")));
    // The finished key owns the handle now: destroying the unfinished one
    // leaves it working.
    unfinished.reset();
    EXPECT_TRUE(key->CheckKeyIsValid());
    key->DeleteKey();
}

TEST_F(CngApiTest, KeysAreCreatedOpenedAndListed)
{
    std::shared_ptr<PrivateKeyCNG> first = Generate(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"listed-a", 0x01);
    std::shared_ptr<PrivateKeyCNG> second = Generate(qelwin::BCRYPT_ECDSA_P384_ALGORITHM, L"listed-b", 0x01);
    ASSERT_TRUE(std::filesystem::exists(KeyFile("listed-a")));

    // A name already taken is refused when the key is created, before any finalising, and the
    // stored key is not replaced.
    const QelPKI2Exception exists =
        Caught([&] { m_api.CreatePersistedKey(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"listed-a", 0, 0); });
    EXPECT_EQ(exists.GetErrorNumber(), 208);
    EXPECT_EQ(exists.GetErrorMessage(), L"NCryptCreatePersistedKey failed!");
    EXPECT_EQ(exists.GetSystemErrorNum(), qelwin::NTE_EXISTS);

    // OpenKey returns a raw pointer that the caller must delete. An opened key knows its algorithm
    // without a call to SetAlgorithm.
    std::unique_ptr<PrivateKeyCNG> opened(m_api.OpenKey(L"listed-b", 0, 0));
    EXPECT_EQ(opened->GetName(), L"listed-b");
    EXPECT_EQ(opened->GetAlg(), IPrivateKey::AlgECC);
    // The delete matters only if the call succeeds against expectation; the key would leak
    // otherwise.
    const QelPKI2Exception missing = Caught([&] { delete m_api.OpenKey(L"no such key", 0, 0); });
    EXPECT_EQ(missing.GetErrorNumber(), 208);
    EXPECT_EQ(missing.GetErrorMessage(), L"NCryptOpenKey failed!");
    EXPECT_EQ(missing.GetSystemErrorNum(), qelwin::NTE_BAD_KEYSET);

    const qelstd::QelVector<CNGApi::KeyInfo> keys = m_api.EnumerateKeys(0);
    // Collected by name so that the order of the listing does not matter. A name that is absent
    // reads as an empty string and fails the comparison.
    std::map<std::wstring, std::wstring> algorithms;
    for (const CNGApi::KeyInfo& info : keys)
        algorithms[std::wstring(info.name)] = std::wstring(info.algorithm);
    EXPECT_EQ(algorithms[L"listed-a"], L"ECDSA_P256");
    EXPECT_EQ(algorithms[L"listed-b"], L"ECDSA_P384");
    const qelstd::QelVector<CNGApi::WString> containers = m_api.EnumerateContainers(0);
    EXPECT_EQ(containers.size(), keys.size());
    // Equal totals could hide one name listed twice and another left out, so this name must appear
    // exactly once.
    EXPECT_EQ(std::count(containers.begin(), containers.end(), CNGApi::WString(L"listed-a")), 1);

    // A key never finalised is never kept.
    m_api.CreatePersistedKey(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"abandoned", 0, 0);
    EXPECT_FALSE(std::filesystem::exists(KeyFile("abandoned")));
    for (const CNGApi::WString& name : m_api.EnumerateContainers(0))
        EXPECT_NE(name, L"abandoned");

    first->DeleteKey();
    second->DeleteKey();
    EXPECT_FALSE(std::filesystem::exists(KeyFile("listed-a")));
}

TEST_F(CngApiTest, ProviderPropertiesAndAlgorithmLists)
{
    EXPECT_EQ(m_api.GetVersion(), L"1.0");
    // This provider has no certificate stores, and the getters report that with null. A property
    // it lacks, asked for by name, raises 208 instead.
    EXPECT_EQ(m_api.GetRootCertStore(), nullptr);
    EXPECT_EQ(m_api.GetUserCertStore(), nullptr);
    const QelPKI2Exception property = Caught([&] {
        uint32_t size = 0;
        m_api.GetProperty(L"SmartCardGuid", nullptr, &size, 0);
    });
    EXPECT_EQ(property.GetErrorNumber(), 208);
    EXPECT_EQ(property.GetErrorMessage(), L"NCryptGetProperty failed with property: 'SmartCardGuid'!");
    const QelPKI2Exception reader = Caught([&] { m_api.SetReaderNameToProviderHandle(L"Reader 1"); });
    EXPECT_EQ(reader.GetErrorNumber(), 208);
    // The data as narrow text: the reader's UTF-16 up to its first NUL.
    EXPECT_EQ(reader.GetErrorMessage(), L"NCryptSetProperty failed with property: 'SmartCardReader', data:'R'!");

    // The call returns the count and hands over an array that the caller must release with
    // NCryptFreeBuffer, before the same pointer is used for the next list.
    qelwin::NCryptAlgorithmName* algorithms = nullptr;
    const uint32_t signing = m_api.EnumAlgorithms(AlgTypeSignature, &algorithms, 0);
    ASSERT_EQ(signing, 3u);
    EXPECT_STREQ(algorithms[0].pszName, L"RSA");
    EXPECT_STREQ(algorithms[1].pszName, L"ECDSA_P256");
    qelwin::NCryptFreeBuffer(algorithms);
    // RSA appears in both lists, while the ECDSA entry checked above belongs to signing only:
    // three algorithms there, one here.
    const uint32_t exchange = m_api.EnumAlgorithms(AlgTypeKey, &algorithms, 0);
    ASSERT_EQ(exchange, 1u);
    EXPECT_STREQ(algorithms[0].pszName, L"RSA");
    qelwin::NCryptFreeBuffer(algorithms);
    const QelPKI2Exception type = Caught([&] { m_api.EnumAlgorithms(AlgTypeHash, &algorithms, 0); });
    EXPECT_EQ(type.GetErrorNumber(), 203);
    EXPECT_EQ(type.GetErrorMessage(), L"LoadAlgorithmsInfo wrong AlgType: 0");

    // The hash list comes from BCrypt, not NCrypt, so it is released with BCryptFreeBuffer.
    qelwin::BCRYPT_ALGORITHM_IDENTIFIER* hashes = nullptr;
    ASSERT_EQ(m_api.BEnumHashAlgorithms(&hashes, 0), 4u);
    EXPECT_STREQ(hashes[1].pszName, L"SHA256");
    qelwin::BCryptFreeBuffer(hashes);
    qelwin::NCryptProviderName* providers = nullptr;
    ASSERT_EQ(CNGApi::EnumStorageProviders(&providers, 0), 2u);
    EXPECT_STREQ(providers[0].pszName, qelwin::MS_KEY_STORAGE_PROVIDER);
    qelwin::NCryptFreeBuffer(providers);
    EXPECT_EQ(Caught([] { CNGApi::EnumStorageProviders(nullptr, 0); }).GetErrorNumber(), 208);

    // Filled with a marker first, to show that a failed lookup leaves the caller's record
    // untouched. The lookup is case-sensitive: "sha256" is not found, "SHA256" is.
    AlgInfo info(std::string("unchanged"), "", 0, 0, -1);
    EXPECT_FALSE(CNGApi::FindAlgInTable("sha256", info));
    EXPECT_EQ(info.name, "unchanged");
    EXPECT_TRUE(CNGApi::FindAlgInTable("SHA256", info));
    EXPECT_EQ(info.name, "SHA256");
}

TEST_F(CngApiTest, CmsSignedWithGeneratedKeysVerifiesWithOpensslAndKeepsItsCertificate)
{
    const std::string dir = s_dir->Path();
    TestSupport::WriteText(Path("ext.cnf"), "[user]\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key",
                                           "-out", "root.pem", "-subj", "/CN=CNG Test Root", "-days", "30"}));
    // openssl can sign a request only with a private key it can read, so the root's key signs this
    // one. The request supplies just the subject name; the public key is replaced when the
    // certificate is issued.
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"req", "-new", "-key", "root.key", "-subj", "/CN=CNG Signer", "-out",
                                           "signer.csr"}));
    struct Case {
        const wchar_t* algorithm;
        IPrivateKey::KeyGenerateAlgorithms kind;
    };
    for (const Case& c : {Case{qelwin::BCRYPT_RSA_ALGORITHM, IPrivateKey::AlgRSA},
                          Case{qelwin::BCRYPT_ECDSA_P256_ALGORITHM, IPrivateKey::AlgECC}}) {
        SCOPED_TRACE(testing::Message() << "algorithm " << c.kind);
        // Both rounds use the same key name, which works because each round ends with DeleteKey.
        std::shared_ptr<PrivateKeyCNG> key = Generate(c.algorithm, L"cms-signer", 0x01);
        key->SetAlgorithm(c.kind);
        PkeyPtr publicKey(key->GetPublicEVP_PKEY(), EVP_PKEY_free);
        ASSERT_TRUE(publicKey);
        FILE* file = std::fopen(Path("signer.pub").c_str(), "w");
        ASSERT_NE(file, nullptr);
        PEM_write_PUBKEY(file, publicKey.get());
        std::fclose(file);
        // The certificate of the CNG key, issued by the root.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-req", "-in", "signer.csr", "-CA", "root.pem", "-CAkey",
                                               "root.key", "-force_pubkey", "signer.pub", "-out", "signer.pem",
                                               "-days", "30", "-sha256", "-extfile", "ext.cnf", "-extensions",
                                               "user"}));
        const TestSupport::Bytes pem = TestSupport::ReadFileBytes(Path("signer.pem"));
        QelCrypt2Lib::X509Certificate certificate(std::string(pem.begin(), pem.end()).c_str());

        const std::string text = "Signed through CNG, verified by openssl\n";
        const IPrivateKey::Bytes message = key->CmsSign(certificate, IPrivateKey::Bytes(text.begin(), text.end()));
        TestSupport::WriteFile(Path("message.der"), TestSupport::Bytes(message.begin(), message.end()));
        // No separate content is given to openssl, so the message must carry the signed text
        // itself. Verification needs the chain to root.pem as well as a good signature, and the
        // extracted text is compared afterwards.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"cms", "-verify", "-inform", "DER", "-in", "message.der", "-CAfile",
                                               "root.pem", "-out", "content.bin"}));
        const TestSupport::Bytes content = TestSupport::ReadFileBytes(Path("content.bin"));
        EXPECT_EQ(std::string(content.begin(), content.end()), text);

        // The certificate stays with the key until it is cleared.
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-in", "signer.pem", "-outform", "DER", "-out", "signer.der"}));
        const TestSupport::Bytes der = TestSupport::ReadFileBytes(Path("signer.der"));
        // Signing with the certificate above did not attach it to the key; only the import does
        // that.
        EXPECT_FALSE(key->HasCert());
        key->ImportCertificateImpl(IPrivateKey::Bytes(der.begin(), der.end()));
        // Opened afresh, so the certificate has to come from the provider's storage and not from
        // anything the first object remembers. The removal is checked in the same way, with
        // another new handle.
        std::unique_ptr<PrivateKeyCNG> reopened(m_api.OpenKey(L"cms-signer", 0, 0));
        EXPECT_TRUE(reopened->HasCert());
        const IPrivateKey::Bytes stored = reopened->GetCorrespondingCert();
        EXPECT_EQ(TestSupport::Bytes(stored.begin(), stored.end()), der);
        reopened->DeleteCorrespondingCert();
        reopened.reset(m_api.OpenKey(L"cms-signer", 0, 0));
        EXPECT_FALSE(reopened->HasCert());
        key->DeleteKey();
    }
}

// Needs no key folder, so it stands outside the fixture. The constructor itself throws, and the
// message ends with the name that was asked for.
TEST(CngApi, UnknownProviderIsRefused)
{
    const QelPKI2Exception refused = Caught([] { CNGApi api(L"No Such Key Storage Provider"); });
    EXPECT_EQ(refused.GetErrorNumber(), 201);
    EXPECT_EQ(refused.GetErrorMessage(), L"Provider creation failed! - No Such Key Storage Provider");
}

} // namespace
