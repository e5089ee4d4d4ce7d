// The CNG key storage stand-in: software keys made, kept, listed and used
// through the NCrypt calls; card keys of a softhsm2 token through the module
// the machine's settings name.
#include "testsupport/CardKeyStorage.h"
#include "platform/NCrypt.h"
#include "platform/Registry.h"

#include "StorageTestSupport.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>
#include <testsupport/Spawn.h>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

using namespace qelwin;

namespace {

using Bytes = std::vector<uint8_t>;

// NCryptSignHash takes a finished digest and not the text, so the tests hash first. The result is
// 32 bytes long.
Bytes Sha256(const std::string& text)
{
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// Asks for the size first and then for the value. When the size query fails the result is empty
// and no failure is recorded here, so the caller's comparison has to catch it; a failure of the
// second call is recorded.
Bytes Property(NCRYPT_HANDLE object, const wchar_t* name)
{
    DWORD size = 0;
    if (NCryptGetProperty(object, name, nullptr, 0, &size, 0) != ERROR_SUCCESS)
        return {};
    Bytes value(size);
    EXPECT_EQ(NCryptGetProperty(object, name, value.data(), size, &size, 0), ERROR_SUCCESS);
    value.resize(size);
    return value;
}

// Builds UTF-16 text with the low byte first and a two-byte NUL at the end: "RSA" becomes 52 00 53
// 00 41 00 00 00. It holds for ASCII only, since each character is given a zero high byte. The
// tests use it for expected text properties and for the PINs and reader names they set.
Bytes Utf16(const std::string& ascii)
{
    Bytes bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Exports in two calls, the first with no buffer to learn the size. A failure is recorded but does
// not stop the test, so callers check what they build from the blob.
Bytes PublicBlob(NCRYPT_KEY_HANDLE key)
{
    DWORD size = 0;
    EXPECT_EQ(NCryptExportKey(key, 0, BCRYPT_PUBLIC_KEY_BLOB, nullptr, nullptr, 0, &size, 0), ERROR_SUCCESS);
    Bytes blob(size);
    EXPECT_EQ(NCryptExportKey(key, 0, BCRYPT_PUBLIC_KEY_BLOB, nullptr, blob.data(), size, &size, 0), ERROR_SUCCESS);
    return blob;
}

// Takes over the builder and frees it on success and on failure. The result stays null when a step
// fails, and otherwise belongs to the caller, who releases it with EVP_PKEY_free.
EVP_PKEY* KeyFromParams(const char* type, OSSL_PARAM_BLD* build)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    if (params != nullptr && context != nullptr && EVP_PKEY_fromdata_init(context) == 1)
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    return key;
}

// The RSA public key of a PUBLICBLOB, as a verifier outside CNG reads it.
EVP_PKEY* RsaOfBlob(const Bytes& blob)
{
    BCRYPT_RSAKEY_BLOB header = {};
    // The length is checked before the header is copied, so a short or empty blob gives null
    // instead of a read past its end.
    if (blob.size() < sizeof header)
        return nullptr;
    std::memcpy(&header, blob.data(), sizeof header);
    // The lengths in the header must account for the whole blob. With a 2048-bit modulus and a
    // three-byte exponent that is 24 + 3 + 256 = 283 bytes.
    if (header.Magic != BCRYPT_RSAPUBLIC_MAGIC || blob.size() != sizeof header + header.cbPublicExp + header.cbModulus)
        return nullptr;
    // The exponent comes directly after the header and the modulus after it, both with the most
    // significant byte first, as BN_bin2bn reads them.
    const uint8_t* e = blob.data() + sizeof header;
    BIGNUM* n = BN_bin2bn(e + header.cbPublicExp, static_cast<int>(header.cbModulus), nullptr);
    BIGNUM* exponent = BN_bin2bn(e, static_cast<int>(header.cbPublicExp), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, exponent);
    EVP_PKEY* key = KeyFromParams("RSA", build);
    // The builder refers to these numbers until KeyFromParams has turned it into parameters, so
    // they may be freed only now.
    BN_free(n);
    BN_free(exponent);
    return key;
}

// The P-256 public key of an ECDSA PUBLICBLOB.
EVP_PKEY* P256OfBlob(const Bytes& blob)
{
    // OpenSSL takes an uncompressed point as the byte 4 followed by X and Y. The 8 header bytes
    // are left out, so a 72-byte blob gives a 65-byte point. The blob must have at least those 8
    // bytes, which the caller checks first.
    Bytes point{4};
    point.insert(point.end(), blob.begin() + 8, blob.end());
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    // The builder keeps a pointer to these bytes rather than a copy, so the vector has to live
    // until KeyFromParams returns.
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    return KeyFromParams("EC", build);
}

// Checks an RSA signature over a SHA-256 digest with OpenSSL alone, independently of the calls
// that made it. A step that fails makes the result false. The salt length counts only for PSS.
bool Verify(EVP_PKEY* key, int padding, int saltLength, const Bytes& digest, const Bytes& signature)
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = EVP_PKEY_verify_init(context) == 1 && EVP_PKEY_CTX_set_rsa_padding(context, padding) == 1 &&
              EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1;
    if (ok && padding == RSA_PKCS1_PSS_PADDING)
        ok = EVP_PKEY_CTX_set_rsa_pss_saltlen(context, saltLength) == 1;
    ok = ok && EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
    return ok;
}

// The size query must succeed even where the signature is expected to fail, because only the
// second call is compared with the expected status. A refused signature comes back empty, so
// callers that expect a refusal can ignore the result.
Bytes Sign(NCRYPT_KEY_HANDLE key, void* padding, DWORD flags, const Bytes& digest, SECURITY_STATUS expected = 0)
{
    DWORD size = 0;
    EXPECT_EQ(NCryptSignHash(key, padding, digest.data(), static_cast<DWORD>(digest.size()), nullptr, 0, &size, flags),
              ERROR_SUCCESS);
    Bytes signature(size);
    const SECURITY_STATUS status =
        NCryptSignHash(key, padding, digest.data(), static_cast<DWORD>(digest.size()), signature.data(), size, &size,
                       flags);
    EXPECT_EQ(status, expected);
    if (status != ERROR_SUCCESS)
        return {};
    signature.resize(size);
    return signature;
}

// The state pointer starts as null and is handed back on each call so that the enumeration goes on
// where it stopped. Each name is a buffer of its own, freed after it is copied, and the state is
// freed once at the end. An ending other than NTE_NO_MORE_ITEMS fails the test.
std::vector<std::wstring> KeyNames(NCRYPT_PROV_HANDLE provider, DWORD flags = 0)
{
    std::vector<std::wstring> names;
    void* state = nullptr;
    NCryptKeyName* name = nullptr;
    SECURITY_STATUS status;
    while ((status = NCryptEnumKeys(provider, nullptr, &name, &state, flags)) == ERROR_SUCCESS) {
        names.push_back(name->pszName);
        EXPECT_EQ(NCryptFreeBuffer(name), ERROR_SUCCESS);
    }
    EXPECT_EQ(status, NTE_NO_MORE_ITEMS);
    if (state != nullptr) {
        EXPECT_EQ(NCryptFreeBuffer(state), ERROR_SUCCESS);
    }
    return names;
}

// Opens the software provider anew for each test. The sandbox is a member, so it exists before
// SetUp opens the provider and goes away only after TearDown has freed it.
class SoftwareKeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0), 0); }
    void TearDown() override { EXPECT_EQ(NCryptFreeObject(provider), ERROR_SUCCESS); }

    // Creating only prepares a key; finalizing it is what makes and keeps it. The caller owns the
    // handle returned. Failures are recorded without ending the test.
    NCRYPT_KEY_HANDLE Create(const wchar_t* algorithm, const wchar_t* name, DWORD flags = 0)
    {
        NCRYPT_KEY_HANDLE key = 0;
        EXPECT_EQ(NCryptCreatePersistedKey(provider, &key, algorithm, name, AT_SIGNATURE, flags), ERROR_SUCCESS);
        EXPECT_EQ(NCryptFinalizeKey(key, 0), ERROR_SUCCESS);
        return key;
    }

    storagetest::Sandbox sandbox;
    NCRYPT_PROV_HANDLE provider = 0;
};

TEST_F(SoftwareKeysTest, RsaKeyIsKeptPrivatelyAndSignsPkcs1AndPss)
{
    NCRYPT_KEY_HANDLE made = Create(BCRYPT_RSA_ALGORITHM, L"signer \u00e9");
    // The first handle is released so that the key used below has to be opened again by its name.
    ASSERT_EQ(NCryptFreeObject(made), ERROR_SUCCESS);

    struct stat info = {};
    // The file is named by the hex of the key name's UTF-8 bytes: "signer " gives 7369676e657220
    // and the accented letter c3a9. Characters that are awkward in a path therefore never reach
    // the file system.
    ASSERT_EQ(stat((sandbox / "data/qel-keys/7369676e657220c3a9.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    NCRYPT_KEY_HANDLE key = 0;
    // The key was created with AT_SIGNATURE and is opened with AT_KEYEXCHANGE, and the open must
    // succeed all the same.
    ASSERT_EQ(NCryptOpenKey(provider, &key, L"signer \u00e9", AT_KEYEXCHANGE, 0), ERROR_SUCCESS);
    EXPECT_EQ(Property(key, NCRYPT_ALGORITHM_PROPERTY), Utf16("RSA"));
    // A four-byte number with its low byte first: 0x0800 is 2048.
    EXPECT_EQ(Property(key, NCRYPT_LENGTH_PROPERTY), (Bytes{0x00, 0x08, 0, 0}));
    EVP_PKEY* publicKey = RsaOfBlob(PublicBlob(key));
    ASSERT_NE(publicKey, nullptr);
    EXPECT_EQ(EVP_PKEY_get_bits(publicKey), 2048);

    const Bytes digest = Sha256("abc");
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    EXPECT_TRUE(Verify(publicKey, RSA_PKCS1_PADDING, 0, digest, Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG, digest)));
    // The salt length of 32 is given to both sides, so the check fails if the signer uses another
    // length.
    BCRYPT_PSS_PADDING_INFO pss = {L"SHA256", 32};
    EXPECT_TRUE(Verify(publicKey, RSA_PKCS1_PSS_PADDING, 32, digest, Sign(key, &pss, NCRYPT_PAD_PSS_FLAG, digest)));
    // A digest that does not fit the named hash is refused.
    Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG, Bytes(20, 1), NTE_INVALID_PARAMETER);
    EVP_PKEY_free(publicKey);
    EXPECT_EQ(NCryptFreeObject(key), ERROR_SUCCESS);
}

TEST_F(SoftwareKeysTest, EcKeyExportsItsBlobAndSignsAsRAndS)
{
    NCRYPT_KEY_HANDLE key = Create(BCRYPT_ECDSA_P256_ALGORITHM, L"ec");
    const Bytes blob = PublicBlob(key);
    // Two four-byte header fields, then X and Y with 32 bytes each.
    ASSERT_EQ(blob.size(), 8u + 64u);
    BCRYPT_ECCKEY_BLOB header = {};
    std::memcpy(&header, blob.data(), sizeof header);
    EXPECT_EQ(header.dwMagic, BCRYPT_ECDSA_PUBLIC_P256_MAGIC);
    EXPECT_EQ(header.cbKey, 32u);

    const Bytes digest = Sha256("abc");
    const Bytes signature = Sign(key, nullptr, 0, digest);
    // The signature is r followed by s, each filled to 32 bytes, and not the DER form that OpenSSL
    // verifies.
    ASSERT_EQ(signature.size(), 64u);
    // Checked with the key the blob describes, as DER (r, s).
    EVP_PKEY* publicKey = P256OfBlob(blob);
    ASSERT_NE(publicKey, nullptr);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes over both numbers, so freeing the signature object frees them too.
    ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), 32, nullptr), BN_bin2bn(signature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_ECDSA_SIG allocates the output itself, which is why it is
    // released with OPENSSL_free.
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(publicKey, nullptr);
    EXPECT_EQ(EVP_PKEY_verify_init(context), 1);
    EXPECT_EQ(EVP_PKEY_verify(context, der, static_cast<size_t>(derLength), digest.data(), digest.size()), 1);
    EVP_PKEY_CTX_free(context);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EVP_PKEY_free(publicKey);
    // PKCS#1 padding means nothing for an EC key.
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG, digest, NTE_INVALID_PARAMETER);
    NCryptFreeObject(key);
}

TEST_F(SoftwareKeysTest, KeysAreListedPerLocationAndDeleted)
{
    NCryptFreeObject(Create(BCRYPT_ECDSA_P256_ALGORITHM, L"user one"));
    NCryptFreeObject(Create(BCRYPT_ECDSA_P256_ALGORITHM, L"machine one", NCRYPT_MACHINE_KEY_FLAG));
    // Follows the hex naming for the name "bad\n" but holds no key. The listings below must pass
    // over it.
    storagetest::WriteText(sandbox / "data/qel-keys/6261640a.pem", "not a key");
    EXPECT_EQ(KeyNames(provider), std::vector<std::wstring>{L"user one"});
    EXPECT_EQ(KeyNames(provider, NCRYPT_MACHINE_KEY_FLAG), std::vector<std::wstring>{L"machine one"});

    NCRYPT_KEY_HANDLE key = 0;
    // Without the machine flag a machine key is simply not found. The damaged file for "bad\n"
    // gives a different code, which tells an unusable key from an absent one.
    EXPECT_EQ(NCryptOpenKey(provider, &key, L"machine one", 0, 0), NTE_BAD_KEYSET);
    EXPECT_EQ(NCryptOpenKey(provider, &key, L"bad\n", 0, 0), NTE_BAD_KEY);
    NCRYPT_KEY_HANDLE again = 0;
    // The name is already refused on creation, before anything is finalized.
    EXPECT_EQ(NCryptCreatePersistedKey(provider, &again, BCRYPT_RSA_ALGORITHM, L"user one", 0, 0), NTE_EXISTS);
    ASSERT_EQ(NCryptOpenKey(provider, &key, L"user one", 0, 0), ERROR_SUCCESS);
    ASSERT_EQ(NCryptDeleteKey(key, 0), ERROR_SUCCESS);
    // A successful delete also ends the handle, so freeing it again must report an invalid handle.
    EXPECT_EQ(NCryptFreeObject(key), NTE_INVALID_HANDLE);
    EXPECT_TRUE(KeyNames(provider).empty());
}

// The user's key folder is used only when it is the user's own: a link in
// its place, a folder others may write, or another user's folder (a user's
// folder met by root) is neither written nor read.
TEST_F(SoftwareKeysTest, AKeyFolderNotTheUsersOwnIsNeitherWrittenNorRead)
{
    NCryptFreeObject(Create(BCRYPT_ECDSA_P256_ALGORITHM, L"kept"));
    const std::string folder = sandbox / "data/qel-keys";
    const std::string elsewhere = sandbox / "elsewhere";
    // The real folder waits under "elsewhere" between cases. Each plant starts from that state and
    // each clear returns to it, so the cases do not depend on one another.
    ASSERT_EQ(rename(folder.c_str(), elsewhere.c_str()), 0);
    const struct {
        const char* name;
        std::function<void()> plant;
        std::function<void()> clear;
    } cases[] = {
        {"link", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0); },
         [&] { ASSERT_EQ(unlink(folder.c_str()), 0); }},
        {"written by others",
         [&] {
             ASSERT_EQ(rename(elsewhere.c_str(), folder.c_str()), 0);
             ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
         },
         [&] {
             ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
             ASSERT_EQ(rename(folder.c_str(), elsewhere.c_str()), 0);
         }},
        {"another user's",
         [&] {
             ASSERT_EQ(rename(elsewhere.c_str(), folder.c_str()), 0);
             ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
             // The group argument of -1 leaves the group as it is. Only root reaches this with
             // user 65534; for others the loop skips the case.
             ASSERT_EQ(chown(folder.c_str(), geteuid() == 0 ? 65534 : geteuid(), static_cast<gid_t>(-1)), 0);
         },
         [&] {
             ASSERT_EQ(chown(folder.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
             ASSERT_EQ(rename(folder.c_str(), elsewhere.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "another user's" && geteuid() != 0)
            continue;
        SCOPED_TRACE(c.name);
        c.plant();
        NCRYPT_KEY_HANDLE key = 0;
        // The key does exist behind the planted folder, so success here would mean that the folder
        // was read. The code is the one for an unusable key, not the one for a missing key.
        EXPECT_EQ(NCryptOpenKey(provider, &key, L"kept", 0, 0), NTE_BAD_KEY);
        EXPECT_TRUE(KeyNames(provider).empty());
        ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_ECDSA_P256_ALGORITHM, L"new", AT_SIGNATURE, 0),
                  ERROR_SUCCESS);
        // Creation succeeds because nothing is written yet; the refusal comes when finalizing
        // would have to store the key.
        EXPECT_EQ(NCryptFinalizeKey(key, 0), NTE_PERM);
        NCryptFreeObject(key);
        // Cleared before the look for a stray file, so that the folder is at "elsewhere" again in
        // each case. The name 6e6577 is the hex of "new".
        c.clear();
        EXPECT_EQ(storagetest::ReadText(elsewhere + "/6e6577.pem"), "");
    }
    ASSERT_EQ(rename(elsewhere.c_str(), folder.c_str()), 0);
    // With the folder back in place the first key is listed again and "new" is not, so the
    // refusals neither lost nor added a key.
    EXPECT_EQ(KeyNames(provider), std::vector<std::wstring>{L"kept"});
}

TEST_F(SoftwareKeysTest, HandlesBuffersAndProvidersAreChecked)
{
    NCRYPT_PROV_HANDLE other = 0;
    EXPECT_EQ(NCryptOpenStorageProvider(&other, L"No Such Provider", 0), NTE_NOT_FOUND);
    EXPECT_EQ(Property(provider, NCRYPT_NAME_PROPERTY), Utf16("Microsoft Software Key Storage Provider"));
    NCRYPT_KEY_HANDLE key = Create(BCRYPT_RSA_ALGORITHM, L"k");
    // A provider handle is not a key, and a freed key is no handle at all.
    DWORD size = 0;
    EXPECT_EQ(NCryptExportKey(provider, 0, BCRYPT_PUBLIC_KEY_BLOB, nullptr, nullptr, 0, &size, 0), NTE_INVALID_HANDLE);
    Bytes small(10);
    EXPECT_EQ(NCryptExportKey(key, 0, BCRYPT_PUBLIC_KEY_BLOB, nullptr, small.data(), 10, &size, 0),
              NTE_BUFFER_TOO_SMALL);
    // The needed size is reported although the buffer of 10 is refused, so a caller can retry with
    // 283 bytes: header, exponent and modulus.
    EXPECT_EQ(size, 24u + 3u + 256u);
    // A private blob is already refused at the size query.
    EXPECT_EQ(NCryptExportKey(key, 0, L"RSAPRIVATEBLOB", nullptr, nullptr, 0, &size, 0), NTE_NOT_SUPPORTED);
    EXPECT_EQ(NCryptFreeObject(key), ERROR_SUCCESS);
    EXPECT_EQ(NCryptSignHash(key, nullptr, small.data(), 10, nullptr, 0, &size, 0), NTE_INVALID_HANDLE);
    // Only buffers handed out by the NCrypt calls may be freed this way; the vector's own storage
    // must be turned down.
    EXPECT_EQ(NCryptFreeBuffer(small.data()), NTE_INVALID_PARAMETER);
}

// Card keys: a softhsm2 token with an RSA key and its certificate.
class CardKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made once for the whole suite, as are the token and its key, and deleted in
        // TearDownTestSuite. Tests that add objects to the token have to remove them again.
        dir = new TestSupport::TempDir;
        SoftHsm::InitToken("ncrypt");
        ASSERT_TRUE(TestSupport::GenerateKey(*dir, "rsa2048", "key"));
        ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"pkey", "-in", "key.pem", "-pubout", "-out", "public.pem"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"req", "-new", "-x509", "-key", "key.pem", "-subj", "/CN=Card Key",
                                                "-days", "30", "-outform", "DER", "-out", "cert.der"}));
        // The key pair with its certificate, and a certificate without a key.
        const struct {
            const char* file;
            const char* type;
            // The id ties objects together: the key pair and its certificate share a1. The same
            // certificate stored again as b2 has no key, so a listing that shows only "card key"
            // also proves that a lone certificate is not taken for a key.
            const char* id;
        } kObjects[] = {{"key.pem", "privkey", "a1"}, {"public.pem", "pubkey", "a1"}, {"cert.der", "cert", "a1"},
                        {"cert.der", "cert", "b2"}};
        for (const auto& object : kObjects)
            ASSERT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn(
                          {"pkcs11-tool", "--module", SoftHsm::kModule, "--token-label", "ncrypt", "--login", "--pin",
                           SoftHsm::kPin, "--write-object", *dir / object.file, "--type", object.type, "--id",
                           object.id, "--label", std::string(object.id) == "a1" ? "card key" : "lone certificate"})),
                      0);
    }
    static void TearDownTestSuite()
    {
        SoftHsm::Remove();
        delete dir;
    }

    // Each case plants the module's setting.
    void SetUp() override { TestSupport::SkipsWithoutRootSettings(); }

    void SetModule(const std::string& path)
    {
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(path));
    }

    static TestSupport::TempDir* dir;
    // Unlike the token, the sandbox is new for each test.
    storagetest::Sandbox sandbox;
};

TestSupport::TempDir* CardKeysTest::dir = nullptr;


TEST_F(CardKeysTest, TokenKeyIsListedAndSignsWithItsPin)
{
    // The module has to be set before the provider is opened, because opening fails with
    // NTE_NOT_FOUND when no usable module is named.
    SetModule(SoftHsm::kModule);
    storagetest::NoDisplay noDisplay;
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    EXPECT_EQ(KeyNames(provider), std::vector<std::wstring>{L"card key"});

    NCRYPT_KEY_HANDLE key = 0;
    ASSERT_EQ(NCryptOpenKey(provider, &key, L"card key", AT_KEYEXCHANGE, 0), ERROR_SUCCESS);
    // The property must return the certificate exactly as it was written to the token, byte for
    // byte.
    EXPECT_EQ(Property(key, NCRYPT_CERTIFICATE_PROPERTY), TestSupport::ReadFileBytes(*dir / "cert.der"));
    EVP_PKEY* publicKey = RsaOfBlob(PublicBlob(key));
    ASSERT_NE(publicKey, nullptr);

    const Bytes digest = Sha256("card");
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    // No PIN and no window to ask for one (no display): cancelled.
    Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG, digest, SCARD_W_CANCELLED_BY_USER);
    const Bytes wrong = Utf16("9999");
    // A wrong PIN is refused when it is set, and none is kept.
    EXPECT_EQ(NCryptSetProperty(key, NCRYPT_PIN_PROPERTY, wrong.data(), static_cast<DWORD>(wrong.size()), 0),
              SCARD_W_WRONG_CHV);
    // The signature is cancelled as before instead of failing with a wrong PIN, which shows that
    // the refused PIN was not stored on the key.
    Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG, digest, SCARD_W_CANCELLED_BY_USER);
    // The token counts the failure: until its user logs in, no PIN a
    // caller sets is tried.
    const Bytes pin = Utf16(SoftHsm::kPin);
    // This is the right PIN, yet it gets the same answer as the wrong one, because the earlier
    // failure still counts.
    EXPECT_EQ(NCryptSetProperty(key, NCRYPT_PIN_PROPERTY, pin.data(), static_cast<DWORD>(pin.size()), 0),
              SCARD_W_WRONG_CHV);
    // A login from another process with the right PIN clears the counted failure, after which the
    // same call succeeds.
    ASSERT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn({"pkcs11-tool", "--module", SoftHsm::kModule,
                                                              "--token-label", "ncrypt", "--login", "--pin",
                                                              SoftHsm::kPin, "--list-objects"})),
              0);
    ASSERT_EQ(NCryptSetProperty(key, NCRYPT_PIN_PROPERTY, pin.data(), static_cast<DWORD>(pin.size()), 0), 0);
    EXPECT_TRUE(Verify(publicKey, RSA_PKCS1_PADDING, 0, digest, Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG, digest)));
    BCRYPT_PSS_PADDING_INFO pss = {L"SHA256", 32};
    EXPECT_TRUE(Verify(publicKey, RSA_PKCS1_PSS_PADDING, 32, digest, Sign(key, &pss, NCRYPT_PAD_PSS_FLAG, digest)));
    EVP_PKEY_free(publicKey);
    NCryptFreeObject(key);
    EXPECT_EQ(NCryptOpenKey(provider, &key, L"no such key", 0, 0), NTE_BAD_KEYSET);
    NCryptFreeObject(provider);
}

// Without a PIN set and without a display for the PIN window, a new card
// key is not made at all; a PIN set on the provider handle serves the keys
// made and opened through it.
TEST_F(CardKeysTest, WithoutAPinTheTokenIsNotUsedAndTheProvidersPinServesItsKeys)
{
    SetModule(SoftHsm::kModule);
    storagetest::NoDisplay noDisplay;
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    NCRYPT_KEY_HANDLE key = 0;
    // Creation needs no PIN. The token is first needed when the key is finalized, and there the
    // missing PIN shows.
    ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_RSA_ALGORITHM, L"pin key", AT_KEYEXCHANGE, 0),
              ERROR_SUCCESS);
    EXPECT_EQ(NCryptFinalizeKey(key, 0), SCARD_W_CANCELLED_BY_USER);
    NCryptFreeObject(key);
    // The cancelled attempt must leave nothing on the token under the new name.
    EXPECT_EQ(KeyNames(provider), std::vector<std::wstring>{L"card key"});

    const Bytes pin = Utf16(SoftHsm::kPin);
    // Set on the provider, not on a key: the keys created and opened below never get a PIN of
    // their own.
    ASSERT_EQ(NCryptSetProperty(provider, NCRYPT_PIN_PROPERTY, pin.data(), static_cast<DWORD>(pin.size()), 0),
              ERROR_SUCCESS);
    ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_RSA_ALGORITHM, L"pin key", AT_KEYEXCHANGE, 0),
              ERROR_SUCCESS);
    ASSERT_EQ(NCryptFinalizeKey(key, 0), ERROR_SUCCESS);
    NCryptFreeObject(key);
    ASSERT_EQ(NCryptOpenKey(provider, &key, L"pin key", AT_KEYEXCHANGE, 0), ERROR_SUCCESS);
    const Bytes digest = Sha256("provider pin");
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    // The silent flag forbids asking the user, so a signature here can only rest on the provider's
    // PIN.
    EXPECT_FALSE(Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG | NCRYPT_SILENT_FLAG, digest).empty());
    NCryptFreeObject(key);
    NCryptFreeObject(provider);
    // The token is shared by the suite, and other tests expect "card key" to be its only key. The
    // private and public halves are separate objects and are deleted one by one.
    for (const char* type : {"privkey", "pubkey"})
        ASSERT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn(
                      {"pkcs11-tool", "--module", SoftHsm::kModule, "--token-label", "ncrypt", "--login", "--pin",
                       SoftHsm::kPin, "--delete-object", "--type", type, "--label", "pin key"})),
                  0);
}

// The key names of the scope given.
std::vector<std::wstring> ScopedKeyNames(NCRYPT_PROV_HANDLE provider, const wchar_t* scope, SECURITY_STATUS end)
{
    // Works as KeyNames does, but the caller names the status that ends the loop. A scope that is
    // refused outright ends it on the first call and gives an empty list.
    std::vector<std::wstring> names;
    void* state = nullptr;
    NCryptKeyName* name = nullptr;
    SECURITY_STATUS status;
    while ((status = NCryptEnumKeys(provider, scope, &name, &state, 0)) == ERROR_SUCCESS) {
        names.push_back(name->pszName);
        NCryptFreeBuffer(name);
    }
    EXPECT_EQ(status, end);
    if (state != nullptr)
        NCryptFreeBuffer(state);
    return names;
}

// A signature, or the check of a PIN set on a key, that logged the token's
// user in logs it out as it ends, but not while a signature on the token,
// begun meanwhile on another thread, still needs the login: here the
// token's logout waits until a signature begins, and the signature
// succeeds.
TEST_F(CardKeysTest, AnotherThreadsLogoutDoesNotCutASignature)
{
    SetModule(QEL_LYING_PKCS11);
    storagetest::NoDisplay noDisplay;
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    // Two handles to the same card key, so that one call can be under way on each at the same
    // time.
    NCRYPT_KEY_HANDLE keys[2] = {};
    const Bytes pin = Utf16(SoftHsm::kPin);
    const auto setPin = [&pin](NCRYPT_KEY_HANDLE key) {
        return NCryptSetProperty(key, NCRYPT_PIN_PROPERTY, const_cast<BYTE*>(pin.data()),
                                 static_cast<DWORD>(pin.size()), 0);
    };
    for (NCRYPT_KEY_HANDLE& key : keys) {
        ASSERT_EQ(NCryptOpenKey(provider, &key, L"card key", AT_KEYEXCHANGE, 0), ERROR_SUCCESS);
        // The PINs are set before the environment variable below, so the logouts of these calls do
        // not wait.
        ASSERT_EQ(setPin(key), ERROR_SUCCESS);
    }
    // RTLD_NOLOAD only gives a handle to a module that is already loaded. The counter read through
    // it therefore belongs to the very copy the provider uses, and null would mean that the
    // provider had not loaded it.
    void* lying = dlopen(QEL_LYING_PKCS11, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lying, nullptr);
    const auto waiting = reinterpret_cast<unsigned long (*)()>(dlsym(lying, "QelLyingPkcs11_LogoutsWaiting"));
    ASSERT_NE(waiting, nullptr);
    const Bytes digest = Sha256("card");
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    // Signs in a single call with a buffer of 256 bytes, the size of a 2048-bit RSA signature. The
    // Sign helper would make a size query first and record failures itself, whereas here the
    // status goes back to the thread that compares it.
    const auto sign = [&](NCRYPT_KEY_HANDLE key) {
        Bytes signature(256);
        DWORD size = static_cast<DWORD>(signature.size());
        return NCryptSignHash(key, &pkcs1, const_cast<BYTE*>(digest.data()), static_cast<DWORD>(digest.size()),
                              signature.data(), size, &size, NCRYPT_PAD_PKCS1_FLAG);
    };
    const struct {
        const char* name;
        std::function<SECURITY_STATUS(NCRYPT_KEY_HANDLE)> first;
    } kCases[] = {{"a signature", sign}, {"a PIN's check", setPin}};
    for (const auto& c : kCases) {
        // Set before the thread starts and removed after it is joined, so the environment does not
        // change while both threads run.
        setenv("QEL_LYING_PKCS11", "logout-waits-for-a-sign", 1);
        // Starts as a failure, so that only a status really returned by the first call can pass.
        SECURITY_STATUS first = NTE_FAIL;
        // The first call logs in; its logout waits.
        std::thread other([&] { first = c.first(keys[0]); });
        // Waits at most 200 times 10 milliseconds, about two seconds. If no logout arrives, the
        // check below reports it.
        for (int i = 0; i < 200 && waiting() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One waiting logout means that the first call has done its work and is about to end the
        // login. This is the moment at which the second signature has to begin.
        EXPECT_EQ(waiting(), 1u) << c.name;
        EXPECT_EQ(sign(keys[1]), ERROR_SUCCESS) << c.name;
        // The first status is written by the other thread and may be read only after the join.
        other.join();
        unsetenv("QEL_LYING_PKCS11");
        EXPECT_EQ(first, ERROR_SUCCESS) << c.name;
    }
    for (NCRYPT_KEY_HANDLE key : keys)
        NCryptFreeObject(key);
    NCryptFreeObject(provider);
    dlclose(lying);
}

TEST_F(CardKeysTest, ReaderScopesBindingsSerialAndSilentSignatures)
{
    SetModule(SoftHsm::kModule);
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    // The reader is the slot as pkcs11-tool describes it.
    std::string description;
    for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
        if (slot.label == "ncrypt")
            description = slot.description;
    ASSERT_FALSE(description.empty());
    // Widens byte by byte, which is right only for a description in ASCII.
    const std::wstring reader(description.begin(), description.end());
    const std::wstring scope = L"\\\\.\\" + reader + L"\\";
    EXPECT_EQ(ScopedKeyNames(provider, scope.c_str(), NTE_NO_MORE_ITEMS), std::vector<std::wstring>{L"card key"});
    EXPECT_TRUE(ScopedKeyNames(provider, L"\\\\.\\No Such Reader\\", NTE_NO_MORE_ITEMS).empty());
    // A well-formed scope with an unknown reader is an empty list, while text without the scope's
    // form is an invalid parameter.
    EXPECT_TRUE(ScopedKeyNames(provider, L"No Such Reader", NTE_INVALID_PARAMETER).empty());
    NCRYPT_KEY_HANDLE key = 0;
    ASSERT_EQ(NCryptOpenKey(provider, &key, (scope + L"card key").c_str(), AT_KEYEXCHANGE, 0), ERROR_SUCCESS);
    NCRYPT_KEY_HANDLE other = 0;
    EXPECT_EQ(NCryptOpenKey(provider, &other, L"\\\\.\\No Such Reader\\card key", AT_KEYEXCHANGE, 0),
              NTE_BAD_KEYSET);

    // Without its PIN a silent signature would need the user.
    const Bytes digest = Sha256("silent");
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    // The size query inside Sign carries the silent flag too and must still succeed; only the real
    // signature needs the PIN.
    Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG | NCRYPT_SILENT_FLAG, digest, NTE_SILENT_CONTEXT);
    const Bytes pin = Utf16(SoftHsm::kPin);
    ASSERT_EQ(NCryptSetProperty(key, NCRYPT_PIN_PROPERTY, pin.data(), static_cast<DWORD>(pin.size()), 0), 0);
    EXPECT_FALSE(Sign(key, &pkcs1, NCRYPT_PAD_PKCS1_FLAG | NCRYPT_SILENT_FLAG, digest).empty());
    NCryptFreeObject(key);

    // A handle bound to the reader: its token's serial, as pkcs11-tool shows it.
    const Bytes wrongBinding = {'R', 0};
    // These two bytes are the letter R without the two-byte NUL that has to end the reader's name.
    EXPECT_EQ(NCryptSetProperty(provider, NCRYPT_READER_PROPERTY, wrongBinding.data(), 2, 0), NTE_INVALID_PARAMETER);
    const Bytes binding = Utf16(description); // with its NUL
    ASSERT_EQ(NCryptSetProperty(provider, NCRYPT_READER_PROPERTY, binding.data(), static_cast<DWORD>(binding.size()), 0),
              ERROR_SUCCESS);
    // The listing names no scope; the binding stands in for it.
    EXPECT_EQ(KeyNames(provider), std::vector<std::wstring>{L"card key"});
    const std::string listing =
        SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " -L");
    const size_t token = listing.find("token label        : ncrypt");
    ASSERT_NE(token, std::string::npos) << listing;
    // The search starts at this token's label, because the listing may show other slots with
    // serial numbers of their own before it.
    const size_t serialAt = listing.find("serial num         : ", token);
    ASSERT_NE(serialAt, std::string::npos) << listing;
    const size_t start = serialAt + std::strlen("serial num         : ");
    const std::string serial = listing.substr(start, listing.find('\n', start) - start);
    Bytes expected(serial.begin(), serial.end());
    // The serial is expected as single bytes with one NUL, unlike the UTF-16 text of the name
    // property.
    expected.push_back(0);
    EXPECT_EQ(Property(provider, NCRYPT_SMARTCARD_GUID_PROPERTY), expected);
    DWORD version = 0, size = 0;
    ASSERT_EQ(NCryptGetProperty(provider, NCRYPT_VERSION_PROPERTY, reinterpret_cast<BYTE*>(&version), sizeof version,
                                &size, 0),
              ERROR_SUCCESS);
    EXPECT_EQ(version, 0x00010000u);
    NCryptFreeObject(provider);
}

TEST_F(CardKeysTest, ModuleSettingMustBeAnAbsolutePathToAFile)
{
    NCRYPT_PROV_HANDLE provider = 0;
    // No module has been set yet in this test, so a setting left by an earlier one would make this
    // first check fail.
    EXPECT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), NTE_NOT_FOUND);
    // The bare file name is refused even though a library search might find it, and an absolute
    // path is refused when no file is there.
    for (const std::string& path : {std::string("libsofthsm2.so"), sandbox / "missing.so"}) {
        SetModule(path);
        EXPECT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), NTE_NOT_FOUND) << path;
    }
}

} // namespace
