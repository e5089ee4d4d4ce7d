// Cipher sessions over the built client signing library, against openssl:
// algorithm texts, encryption in parts with imported keys, keys wrapped for
// the signer's certificate and unwrapped with its key in the store.
#include "CertificateUserStore.h"
#include "CipherSessionStore.h"
#include "ExtensionTestHome.h"
#include "StoredSigner.h"

#include <pennonext/QelPennonExt.h>

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <dlfcn.h>

using namespace PennonExtTest;
using namespace TestSupport;

namespace {

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

class CipherSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ExtensionHome::Started().Status(), 0); }

    std::string Session(const char* algorithm)
    {
        char* id = nullptr;
        EXPECT_EQ(OvkxEncryptCreateSession(algorithm, &id), 0) << algorithm;
        return Taken(id);
    }

    // The cipher text of `plain` sent in two parts, then the final block.
    static Bytes Encrypt(const std::string& session, const Bytes& plain)
    {
        Bytes out;
        const size_t half = plain.size() / 2;
        for (const Bytes& part : {Bytes(plain.begin(), plain.begin() + half), Bytes(plain.begin() + half, plain.end())}) {
            char* cipher = nullptr;
            EXPECT_EQ(OvkxEncryptUpdate(session.c_str(), Base64(part).c_str(), &cipher), 0);
            const Bytes bytes = Unbase64(Taken(cipher));
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        char* last = nullptr;
        EXPECT_EQ(OvkxEncryptFinal(session.c_str(), &last), 0);
        const Bytes bytes = Unbase64(Taken(last));
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    Bytes OpenSslEncrypt(const std::vector<std::string>& args, const Bytes& plain)
    {
        WriteFile(m_dir / "plain.bin", plain);
        std::vector<std::string> all = {"enc"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"-in", "plain.bin", "-out", "cipher.bin"});
        EXPECT_TRUE(OpenSsl(m_dir, all));
        return ReadFileBytes(m_dir / "cipher.bin");
    }

    TempDir m_dir;
};

} // namespace

TEST_F(CipherSessionTest, AlgorithmTextsAreTakenExactly)
{
    for (const char* accepted : {"AES/ECB", "AES/CBC", "AES/ECB/PKCS5PADDING", "AES/CBC/PKCS5PADDING",
                                 "/AES//CBC/PKCS5PADDING/more"}) {
        const std::string id = Session(accepted);
        ASSERT_EQ(id.rfind("OVKX_S", 0), 0u) << accepted;
        const QelPennonExt::CipherSession* session = QelPennonExt::CipherSessionStore::Instance().Find(id.c_str());
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->mode, std::string(accepted).find("CBC") != std::string::npos ? 2 : 1) << accepted;
        EXPECT_EQ(session->noPadding, std::string(accepted).find("PKCS5") != std::string::npos ? 0 : 1) << accepted;
        EXPECT_EQ(OvkxEncryptCloseSession(id.c_str()), 0);
    }
    for (const char* refused : {"aes/cbc", "AES/GCM", "AES", "AES/CBC/PKCS7PADDING", "DES/CBC", "AES/cbc"}) {
        char* id = nullptr;
        EXPECT_EQ(OvkxEncryptCreateSession(refused, &id), OVKX_E_CIPHER_ALGORITHM) << refused;
        EXPECT_EQ(id, nullptr);
    }
    char* id = nullptr;
    EXPECT_EQ(OvkxEncryptCreateSession("", &id), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxEncryptCreateSession(nullptr, &id), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxEncryptCreateSession("AES/CBC", nullptr), OVKX_E_INVALID_ARGUMENT);
}

TEST_F(CipherSessionTest, EncryptionInPartsEqualsOpenSsl)
{
    const Bytes key = Pattern(32, 3);
    const Bytes iv = Pattern(16, 90);
    const struct {
        const char* algorithm;
        std::vector<std::string> openssl;
        size_t size;
    } kCases[] = {
        {"AES/CBC/PKCS5PADDING", {"-aes-256-cbc", "-K", ToHex(key), "-iv", ToHex(iv)}, 45},
        {"AES/ECB", {"-aes-256-ecb", "-nopad", "-K", ToHex(key)}, 32},
    };
    for (const auto& test : kCases) {
        const Bytes plain = Pattern(test.size, 17);
        const std::string session = Session(test.algorithm);
        ASSERT_EQ(OvkxEncryptImportSecretKey(session.c_str(), Base64(key).c_str()), 0);
        if (test.algorithm[4] == 'C') {
            ASSERT_EQ(OvkxEncryptSetIV(session.c_str(), Base64(iv).c_str()), 0);
        }
        const Bytes expected = OpenSslEncrypt(test.openssl, plain);
        EXPECT_EQ(Encrypt(session, plain), expected) << test.algorithm;
        // After the final step the next update starts again with the same key.
        EXPECT_EQ(Encrypt(session, plain), expected) << test.algorithm;
        EXPECT_EQ(OvkxEncryptCloseSession(session.c_str()), 0);
    }
}

TEST_F(CipherSessionTest, UnknownAndClosedSessionsAreRefused)
{
    const std::string session = Session("AES/CBC");
    char* out = nullptr;
    EXPECT_NE(OvkxEncryptUpdate(session.c_str(), "AAAA", &out), 0) << "no key";
    EXPECT_EQ(OvkxEncryptImportSecretKey(session.c_str(), "*not base64*"), OVKX_E_BASE64);
    EXPECT_EQ(OvkxEncryptCloseSession(session.c_str()), 0);
    EXPECT_EQ(OvkxEncryptCloseSession(session.c_str()), OVKX_E_CIPHER_SESSION);
    EXPECT_EQ(OvkxEncryptUpdate(session.c_str(), "AAAA", &out), OVKX_E_CIPHER_SESSION);
    EXPECT_EQ(OvkxEncryptFinal(session.c_str(), &out), OVKX_E_CIPHER_SESSION);
    EXPECT_EQ(OvkxEncryptSetIV(session.c_str(), nullptr), OVKX_E_CIPHER_SESSION);
    EXPECT_EQ(OvkxEncryptGenerateSecretKey("OVKX_S999999", 256), OVKX_E_CIPHER_SESSION);
    EXPECT_EQ(out, nullptr);
}

TEST_F(CipherSessionTest, ANewKeyFreesTheCipherItReplaces)
{
    using FreeCipher = int32_t (*)(CipherHandle*);
    void* library = dlopen(QEL_PENNON_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto freeCipher = reinterpret_cast<FreeCipher>(dlsym(library, "OvkFreeCipher"));
    ASSERT_NE(freeCipher, nullptr);
    const std::string session = Session("AES/CBC/PKCS5PADDING");
    ASSERT_EQ(OvkxEncryptGenerateSecretKey(session.c_str(), 128), 0);
    QelPennonExt::CipherSession* record = QelPennonExt::CipherSessionStore::Instance().Find(session.c_str());
    ASSERT_NE(record, nullptr);
    CipherHandle* first = record->cipher;
    const std::string firstKey = record->secretKey;
    EXPECT_EQ(Unbase64(firstKey).size(), 16u);
    ASSERT_EQ(OvkxEncryptImportSecretKey(session.c_str(), Base64(Pattern(24, 1)).c_str()), 0);
    EXPECT_NE(record->cipher, first);
    // The first handle is gone: the library no longer knows it.
    EXPECT_NE(freeCipher(first), 0);
    EXPECT_EQ(OvkxEncryptCloseSession(session.c_str()), 0);
    dlclose(library);
}

TEST_F(CipherSessionTest, AKeyWrappedForTheSignerIsUnwrappedWithItsStoredKey)
{
    StoredSigner signer;
    ASSERT_EQ(QelPennonExt::CertificateUserStore::Instance().Load(false, 0, nullptr), 1u);
    const Bytes key = Pattern(32, 44);
    const std::string session = Session("AES/CBC/PKCS5PADDING");
    ASSERT_EQ(OvkxEncryptImportSecretKey(session.c_str(), Base64(key).c_str()), 0);
    char* wrapped = nullptr;
    ASSERT_EQ(OvkxEncryptExportSecretKey(session.c_str(), signer.Pem().c_str(), &wrapped), 0);
    const std::string wrappedKey = Taken(wrapped);
    WriteFile(m_dir / "wrapped.bin", Unbase64(wrappedKey));
    ASSERT_TRUE(OpenSsl(m_dir, {"pkeyutl", "-decrypt", "-inkey", signer / "signer.pem", "-in", "wrapped.bin", "-out",
                                "unwrapped.bin"}));
    EXPECT_EQ(ReadFileBytes(m_dir / "unwrapped.bin"), key);

    char* unwrapped = nullptr;
    ASSERT_EQ(OvkxDecryptSecretKey(wrappedKey.c_str(), signer.Pem().c_str(), "", &unwrapped), 0);
    EXPECT_EQ(Unbase64(Taken(unwrapped)), key);
    // Wrapped again for a certificate: its key opens it.
    ASSERT_EQ(OvkxDecryptSecretKey(wrappedKey.c_str(), signer.Pem().c_str(), signer.Pem().c_str(), &unwrapped), 0);
    WriteFile(m_dir / "rewrapped.bin", Unbase64(Taken(unwrapped)));
    ASSERT_TRUE(OpenSsl(m_dir, {"pkeyutl", "-decrypt", "-inkey", signer / "signer.pem", "-in", "rewrapped.bin",
                                "-out", "again.bin"}));
    EXPECT_EQ(ReadFileBytes(m_dir / "again.bin"), key);
    EXPECT_EQ(OvkxDecryptSecretKey(nullptr, signer.Pem().c_str(), "", &unwrapped), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxEncryptCloseSession(session.c_str()), 0);
}
