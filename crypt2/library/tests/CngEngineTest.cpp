// The "cng" engine over keys of the CNG key storage stand-in: keys found by
// container name and through a certificate of the user's "MY" store sign
// with PKCS#1 and PSS as `openssl pkeyutl -verify` expects, and decrypt;
// what the engine refuses, it names on OpenSSL's error queue.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "library/CryptEngines.h"
#include "library/CryptLibrary.h"

#include <platform/CertStore.h>
#include <platform/NCrypt.h>

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include "TestFolders.h"

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <string>

using namespace QelCrypt2Lib;
using namespace TestSupport;

namespace {

const wchar_t kSoftwareProvider[] = L"Microsoft Software Key Storage Provider";

// The first error on OpenSSL's queue as its reason text; the queue is
// emptied.
std::string FirstReason()
{
    const unsigned long error = ERR_peek_error();
    const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    ERR_clear_error();
    // A std::string must not be built from a null pointer, so an empty queue, or an error without
    // a registered text, gives an empty string.
    return reason != nullptr ? reason : "";
}

class CngEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTestFolders(dir);
        ASSERT_TRUE(InitializeLibrary(1));
        // FirstReason looks at the oldest error, so anything left over from the library start
        // would hide the one a test is about.
        ERR_clear_error();
    }
    void TearDown() override { FinalizeLibrary(); }

    // Leaves a persisted key behind that can later be opened by its name. The key is usable only
    // once it is finalized, and both handles can be freed afterwards because the name is enough to
    // find it again.
    void MakeKey(const wchar_t* algorithm, const wchar_t* name)
    {
        qelwin::NCRYPT_PROV_HANDLE provider = 0;
        qelwin::NCRYPT_KEY_HANDLE key = 0;
        ASSERT_EQ(qelwin::NCryptOpenStorageProvider(&provider, kSoftwareProvider, 0), 0);
        ASSERT_EQ(qelwin::NCryptCreatePersistedKey(provider, &key, algorithm, name, 0, 0), 0);
        ASSERT_EQ(qelwin::NCryptFinalizeKey(key, 0), 0);
        qelwin::NCryptFreeObject(key);
        qelwin::NCryptFreeObject(provider);
    }

    // The key of that container through the engine, as the stores load it.
    EVP_PKEY* LoadByContainer(const char* container, const wchar_t* provider = kSoftwareProvider)
    {
        // One lock spans both steps, since the provider chosen by the first is the one the second
        // searches for the container. Provider type 0 selects the "cng" engine.
        KeyLoadingLock lock;
        if (!SetKeyProvider(lock, provider, 0, 1))
            return nullptr;
        return Load(lock, container);
    }

    EVP_PKEY* Load(const KeyLoadingLock& lock, const char* keyId)
    {
        ENGINE* engine = GetKeyEngine(lock);
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a key.
        EXPECT_NE(engine, nullptr);
        EVP_PKEY* key = LoadEnginePrivateKey(lock, engine, keyId);
        if (key != nullptr) {
            // The engine is attached while this function still holds its own reference, which is
            // given up just below. The caller gets the key and frees it with EVP_PKEY_free.
            EXPECT_TRUE(AttachKeyEngine(key, engine));
        }
        ReleaseEngine(engine);
        return key;
    }

    // Signs a finished digest, without hashing it again, and answers an empty result if any step
    // fails; the reason is then on OpenSSL's error queue. The salt length matters only for PSS
    // padding.
    static Bytes Sign(EVP_PKEY* key, int padding, int saltLength, const Bytes& digest)
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
        // The key size is the upper limit for a signature, 256 bytes for a 2048-bit RSA key.
        // EVP_PKEY_sign puts the real length into the variable, and the buffer is cut to it at the
        // end.
        Bytes signature(static_cast<size_t>(EVP_PKEY_get_size(key)));
        size_t length = signature.size();
        bool ok = context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(context, padding) == 1 &&
                  EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1;
        // OpenSSL accepts a salt length only once the padding is PSS, so this has to follow the
        // padding call and is left out for PKCS#1.
        if (ok && padding == RSA_PKCS1_PSS_PADDING)
            ok = EVP_PKEY_CTX_set_rsa_pss_saltlen(context, saltLength) == 1;
        ok = ok && EVP_PKEY_sign(context, signature.data(), &length, digest.data(), digest.size()) == 1;
        EVP_PKEY_CTX_free(context);
        if (!ok)
            return {};
        signature.resize(length);
        return signature;
    }

    void WritePublicKey(EVP_PKEY* key, const std::string& path)
    {
        BIO* bio = BIO_new_file(path.c_str(), "w");
        ASSERT_NE(bio, nullptr);
        EXPECT_EQ(PEM_write_bio_PUBKEY(bio, key), 1);
        BIO_free(bio);
    }

    TempDir dir;
};

Bytes Sha256Of(const std::string& text)
{
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

TEST_F(CngEngineTest, SoftwareKeySignsPkcs1AndPssThatOpensslVerifies)
{
    MakeKey(qelwin::BCRYPT_RSA_ALGORITHM, L"signer");
    EVP_PKEY* key = LoadByContainer("signer");
    ASSERT_NE(key, nullptr) << FirstReason();
    WritePublicKey(key, dir / "public.pem");
    const Bytes digest = Sha256Of("data to sign");
    WriteFile(dir / "digest.bin", digest);

    WriteFile(dir / "pkcs1.sig", Sign(key, RSA_PKCS1_PADDING, 0, digest));
    // The input file holds the digest itself, so pkeyutl has to be told which hash it is: PKCS#1
    // padding wraps the digest together with the hash's identifier.
    EXPECT_TRUE(OpenSsl(dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "public.pem", "-in", "digest.bin",
                              "-sigfile", "pkcs1.sig", "-pkeyopt", "digest:sha256"}));

    // The salt is asked for as "as long as the digest", which is 32 bytes for SHA-256; the
    // verifier below is given that number.
    WriteFile(dir / "pss.sig", Sign(key, RSA_PKCS1_PSS_PADDING, RSA_PSS_SALTLEN_DIGEST, digest));
    EXPECT_TRUE(OpenSsl(dir, {"pkeyutl", "-verify", "-pubin", "-inkey", "public.pem", "-in", "digest.bin",
                              "-sigfile", "pss.sig", "-pkeyopt", "digest:sha256", "-pkeyopt",
                              "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:32"}));

    // The salt length is the digest's own; naming it is refused.
    ERR_clear_error();
    EXPECT_TRUE(Sign(key, RSA_PKCS1_PSS_PADDING, 32, digest).empty());
    // An empty signature could come from any failed step, so the reason is what shows that the
    // salt length was refused.
    EXPECT_EQ(FirstReason(), "unsupported pss salt length");
    EVP_PKEY_free(key);
}

TEST_F(CngEngineTest, Pkcs1DecryptionAnswersTheMessageLength)
{
    MakeKey(qelwin::BCRYPT_RSA_ALGORITHM, L"decrypter");
    EVP_PKEY* key = LoadByContainer("decrypter");
    ASSERT_NE(key, nullptr) << FirstReason();
    WritePublicKey(key, dir / "public.pem");
    WriteText(dir / "message.txt", "secret");
    ASSERT_TRUE(OpenSsl(dir, {"pkeyutl", "-encrypt", "-pubin", "-inkey", "public.pem", "-in", "message.txt", "-out",
                              "message.enc"}));
    const Bytes encrypted = ReadFileBytes(dir / "message.enc");
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    ASSERT_EQ(EVP_PKEY_decrypt_init(context), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING), 1);
    // The plaintext is never longer than the ciphertext, so this buffer is large enough. The
    // decryption then lowers the length from the buffer size to 6 for "secret", and only that many
    // bytes are compared.
    Bytes plain(encrypted.size());
    size_t length = plain.size();
    ASSERT_EQ(EVP_PKEY_decrypt(context, plain.data(), &length, encrypted.data(), encrypted.size()), 1)
        << FirstReason();
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + static_cast<long>(length)), "secret");
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
}

TEST_F(CngEngineTest, KeyOfACertificateInTheUsersStoreIsFoundBySubjectText)
{
    MakeKey(qelwin::BCRYPT_RSA_ALGORITHM, L"container of Alice");
    EVP_PKEY* byContainer = LoadByContainer("container of Alice");
    ASSERT_NE(byContainer, nullptr);
    // A certificate for that key, kept in "MY" with its key-provider record.
    WritePublicKey(byContainer, dir / "alice-public.pem");
    // The openssl program has only the public half of Alice's key, so her certificate cannot be
    // self-signed. A separate CA key signs it, and -force_pubkey puts her public key in.
    ASSERT_TRUE(GenerateKey(dir, "rsa2048", "ca"));
    ASSERT_TRUE(OpenSsl(dir, {"req", "-new", "-x509", "-key", "ca.pem", "-subj", "/CN=Test CA", "-out", "ca.crt"}));
    ASSERT_TRUE(OpenSsl(dir, {"x509", "-new", "-force_pubkey", "alice-public.pem", "-subj", "/O=Qel/CN=Alice Example",
                              "-CA", "ca.crt", "-CAkey", "ca.pem", "-outform", "DER", "-out", "alice.der"}));
    std::optional<qelwin::CertContext> certificate = qelwin::CertContext::FromDer(ReadFileBytes(dir / "alice.der"));
    ASSERT_TRUE(certificate);
    // This record leads from the certificate to the key container; a certificate found by its
    // subject would otherwise not say which key belongs to it.
    certificate->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"container of Alice", kSoftwareProvider, 0, 0, 1});
    auto store = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Add(*certificate, qelwin::CERT_STORE_ADD_NEW));

    KeyLoadingLock lock;
    ENGINE* engine = GetKeyEngine(lock);
    ASSERT_NE(engine, nullptr);
    // LoadByContainer left the engine looking up container names, and this makes it take key ids
    // as subject text. The setting outlives the release of the reference, so it still holds when
    // Load fetches the engine again.
    ASSERT_EQ(ENGINE_ctrl_cmd(engine, "lookup_method", 1, nullptr, nullptr, 0), 1);
    ReleaseEngine(engine);
    // The subject is /O=Qel/CN=Alice Example, so this id shows that part of the subject is enough
    // and that case does not matter.
    EVP_PKEY* bySubject = Load(lock, "alice example");
    ASSERT_NE(bySubject, nullptr) << FirstReason();
    // The comparison covers the public parts and answers 1 for the same key, so both ways of
    // lookup reached the same container.
    EXPECT_EQ(EVP_PKEY_eq(bySubject, byContainer), 1);
    EXPECT_EQ(Load(lock, "Bob"), nullptr);
    // Machine stores hold no such certificate.
    engine = GetKeyEngine(lock);
    ASSERT_EQ(ENGINE_ctrl_cmd(engine, "store_flags", 1, nullptr, nullptr, 0), 1);
    ReleaseEngine(engine);
    // The search for "Bob" left its own error on the queue, which FirstReason would report before
    // the new one.
    ERR_clear_error();
    EXPECT_EQ(Load(lock, "Alice"), nullptr);
    // The load fails when the store is opened, before any subject is compared.
    EXPECT_EQ(FirstReason(), "error opening store");
    EVP_PKEY_free(bySubject);
    EVP_PKEY_free(byContainer);
}

TEST_F(CngEngineTest, EcKeyIsRefusedAsTemporarilyUnsupported)
{
    MakeKey(qelwin::BCRYPT_ECDSA_P256_ALGORITHM, L"ec key");
    // The container exists, so the refusal is about the type of the key; a missing container would
    // give "ncryptopenkey error" instead.
    EXPECT_EQ(LoadByContainer("ec key"), nullptr);
    EXPECT_EQ(FirstReason(), "temporarily unsupported key type");
}

TEST_F(CngEngineTest, RefusedCommandsLeaveTheEngineAsItWas)
{
    MakeKey(qelwin::BCRYPT_RSA_ALGORITHM, L"kept");
    KeyLoadingLock lock;
    // Puts the engine in a known state, the software provider with lookup by container name, which
    // the refused commands below must not change.
    ASSERT_TRUE(SetKeyProvider(lock, kSoftwareProvider, 0, 1));
    ENGINE* engine = GetKeyEngine(lock);
    ASSERT_NE(engine, nullptr);
    for (long method : {0L, 4L}) {
        EXPECT_EQ(ENGINE_ctrl_cmd(engine, "lookup_method", method, nullptr, nullptr, 0), 0);
        EXPECT_EQ(FirstReason(), "invalid lookup method");
    }
    EXPECT_EQ(ENGINE_ctrl_cmd_string(engine, "provider_name", "No Such Provider", 0), 0);
    EXPECT_EQ(FirstReason(), "ncryptopenstorageprovider error");
    // ENGINE_ctrl passes the number on without looking up a command name, so the refusal comes
    // from the engine's own control function.
    EXPECT_EQ(ENGINE_ctrl(engine, 299, 0, nullptr, nullptr), 0);
    EXPECT_EQ(FirstReason(), "unknown command");
    ReleaseEngine(engine);
    // Still container names of the software provider.
    EVP_PKEY* key = Load(lock, "kept");
    // The load works only if both the lookup method and the provider outlasted the refusals.
    EXPECT_NE(key, nullptr) << FirstReason();
    EVP_PKEY_free(key);
    // The failure is now in opening the key and not the provider, which shows that the provider is
    // still a valid one.
    EXPECT_EQ(Load(lock, "missing"), nullptr);
    EXPECT_EQ(FirstReason(), "ncryptopenkey error");
}

} // namespace
