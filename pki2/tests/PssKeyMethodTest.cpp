// The RSA-PSS key method of provider keys: what OpenSSL's PSS signing hands
// the key, the parameters it refuses before the key is asked, the sizes it
// answers, and the software keys it leaves to the standard method.
#include "Key/KeyCallbacks.h"
#include "pki2/Pkcs10.h"
#include "RecordingHost.h"
#include "TestProvider.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

using namespace QelPKI2Lib;

namespace {

// A deleter type without state lets a Pkey be default-constructed, as the fixture's members are. A
// Ctx carries a function pointer instead and has to be given it each time, even when it is null.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// Looks for a part of a line, because some expected messages are only the start of what is logged.
bool Logged(const PKI2Test::RecordingHost& host, const std::wstring& part)
{
    for (const std::wstring& line : host.Texts())
        if (line.find(part) != std::wstring::npos)
            return true;
    return false;
}

// A PSS signing context of the key: SHA-256, the MGF1 digest and salt length given.
Ctx PssContext(EVP_PKEY* key, const EVP_MD* mgf1, int saltLength)
{
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    // The order matters: OpenSSL takes an MGF1 digest and a salt length only once PSS padding is
    // set, and the padding only after the signing operation is initialised. A salt length of 20
    // passes here and is refused later, when signing. Any failed step gives a null context, which
    // callers must check.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), mgf1) != 1 || EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), saltLength) != 1)
        return Ctx(nullptr, EVP_PKEY_CTX_free);
    return ctx;
}

class PssKeyMethodTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                                                  "-out", "rsa.key"}));
        // The public half is written out for Verify, so the openssl tool judges signatures without
        // access to the private key.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "rsa.key", "-pubout", "-out", "rsa.pub"}));
        // Must come before the first context, because EVP_PKEY_CTX_new chooses the key method when
        // the context is created.
        InstallRsaPssKeyMethod();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // key_ is the provider key that signs and records its calls, publicKey_ holds its public
        // half, and bound_ is the OpenSSL key whose signing is passed on to key_.
        key_ = std::make_shared<SoftwareKey>(L"signer", SoftwareKey::ReadKey(s_dir->Path() + "/rsa.key"));
        publicKey_.reset(key_->GetPublicEVP_PKEY());
        // The binding receives a raw pointer, so key_ must outlive bound_. The order of the
        // members sees to that: bound_ is declared last and destroyed first.
        bound_.reset(BindKeyToCallbacks(publicKey_.get(), key_.get()));
        ASSERT_TRUE(bound_);
    }
    // openssl's verdict (exit status 0) on a PSS SHA-256 signature of the digest.
    static int Verify(const IPrivateKey::Bytes& digest, const IPrivateKey::Bytes& signature)
    {
        // The tool is given the digest itself and does not hash it again. The salt length of the
        // signature has to equal the digest length, 32 bytes for SHA-256, or the check fails.
        TestSupport::WriteFile(s_dir->Path() + "/digest", TestSupport::Bytes(digest.begin(), digest.end()));
        TestSupport::WriteFile(s_dir->Path() + "/sig", TestSupport::Bytes(signature.begin(), signature.end()));
        return TestSupport::RunOpenSsl(s_dir->Path(), {"pkeyutl", "-verify", "-pubin", "-inkey", "rsa.pub", "-in",
                                                       "digest", "-sigfile", "sig", "-pkeyopt",
                                                       "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:digest",
                                                       "-pkeyopt", "digest:sha256"});
    }

    static inline TestSupport::TempDir* s_dir = nullptr;
    std::shared_ptr<SoftwareKey> key_;
    Pkey publicKey_;
    Pkey bound_;
    // 32 bytes is the length of a SHA-256 digest; the content does not matter, as it is signed as
    // it stands.
    const IPrivateKey::Bytes digest_ = IPrivateKey::Bytes(32, 0x42);
};

} // namespace

TEST_F(PssKeyMethodTest, ProviderKeyGetsTheDigestWithPssPaddingAndTheSignatureVerifies)
{
    Ctx ctx = PssContext(bound_.get(), EVP_sha256(), RSA_PSS_SALTLEN_DIGEST);
    ASSERT_TRUE(ctx);
    size_t length = 0;
    // A null buffer asks only for the size. For the 2048-bit key that is 2048 / 8 = 256 bytes, and
    // the key must not be asked for it.
    ASSERT_EQ(EVP_PKEY_sign(ctx.get(), nullptr, &length, digest_.data(), digest_.size()), 1);
    EXPECT_EQ(length, 256u) << "the size without asking the key";
    EXPECT_TRUE(key_->calls.empty());
    IPrivateKey::Bytes signature(length);
    // length goes in as the buffer's capacity and comes back as the size of the signature, so it
    // still has to hold 256 from the call before.
    ASSERT_EQ(EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest_.data(), digest_.size()), 1);
    ASSERT_EQ(key_->calls.size(), 1u);
    EXPECT_EQ(key_->calls[0].hashName, "Sha256");
    EXPECT_EQ(key_->calls[0].padding, RSA_PKCS1_PSS_PADDING);
    EXPECT_EQ(key_->calls[0].data, digest_);
    // PSS mixes in a random salt, so two signatures of one digest differ and the result can only
    // be verified, not compared with a fixed value.
    EXPECT_EQ(Verify(digest_, signature), 0);

    // Installed once: a second installation changes nothing.
    const EVP_PKEY_METHOD* first = InstallRsaPssKeyMethod();
    EXPECT_EQ(InstallRsaPssKeyMethod(), first);
}

// Each refusal comes before the key is asked, with its log line.
TEST_F(PssKeyMethodTest, RefusalsBeforeTheKeyIsAsked)
{
    struct Case {
        const char* name;
        const EVP_MD* mgf1;
        int saltLength;
        size_t digestLength;
        // The capacity told to OpenSSL. The vector itself is 256 bytes in each case, so the short
        // buffer is short by claim alone.
        size_t buffer;
        const wchar_t* logged;
    };
    // Each row departs from a valid call in one point: a salt of 20 where the digest length is 32,
    // MGF1 with SHA-1 beside a SHA-256 signature, or room for 255 of 256 bytes.
    const Case cases[] = {
        {"salt of 20", EVP_sha256(), 20, 32, 256, L"pkey_rsa_sign: invalid salt length!"},
        {"MGF1 of SHA-1", EVP_sha1(), RSA_PSS_SALTLEN_DIGEST, 32, 256,
         L"pkey_rsa_sign: Unknown MGF1 digest type or does not match the signature digest type."},
        {"short buffer", EVP_sha256(), RSA_PSS_SALTLEN_DIGEST, 32, 255, L"pkey_rsa_sign: signature buffer too small"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts with no lines, so a message of an earlier case
        // cannot satisfy this one.
        PKI2Test::InstalledRecorder recorder;
        key_->calls.clear();
        Ctx ctx = PssContext(bound_.get(), c.mgf1, c.saltLength);
        ASSERT_TRUE(ctx);
        IPrivateKey::Bytes signature(256);
        size_t length = c.buffer;
        // OpenSSL reports failure as 0 or as a negative value, so both are accepted.
        EXPECT_LE(EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest_.data(), c.digestLength), 0);
        EXPECT_TRUE(key_->calls.empty());
        EXPECT_TRUE(Logged(recorder.host, c.logged));
    }
}

TEST_F(PssKeyMethodTest, EmptyOrOversizedSignatureOfTheKeyIsNoSignature)
{
    Ctx ctx = PssContext(bound_.get(), EVP_sha256(), RSA_PSS_SALTLEN_DIGEST);
    ASSERT_TRUE(ctx);
    IPrivateKey::Bytes signature(256);
    size_t length = signature.size();
    // The key now answers with 257 bytes, one more than the buffer holds. The length it returns
    // must be checked before copying, or the last byte would land past the end.
    key_->replacement = IPrivateKey::Bytes(257, 0x5A);
    PKI2Test::InstalledRecorder recorder;
    EXPECT_LE(EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest_.data(), digest_.size()), 0);
    EXPECT_TRUE(Logged(recorder.host, L"pkey_rsa_sign: signature buffer too small"));
    // The key's exception stays inside the callback.
    key_->replacement.clear();
    // The constructor clears the shared record, so the refusal logged above is gone before the
    // next signing.
    PKI2Test::InstalledRecorder second;
    Ctx sha1(EVP_PKEY_CTX_new(bound_.get(), nullptr), EVP_PKEY_CTX_free);
    ASSERT_EQ(EVP_PKEY_sign_init(sha1.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(sha1.get(), EVP_sha224()), 1);
    length = signature.size();
    // 28 bytes is the length of a SHA-224 digest. The failure must come back as a return value and
    // a log line, since a C++ exception must not pass through OpenSSL's C code.
    EXPECT_LE(EVP_PKEY_sign(sha1.get(), signature.data(), &length, digest_.data(), 28), 0);
    EXPECT_TRUE(Logged(second.host, L"pkey_rsa_sign: An exception occurred - "));
}

TEST_F(PssKeyMethodTest, PkcsOneOfTheProviderKeyAndSoftwareKeysStillSign)
{
    // PKCS#1 v1.5 of the provider key: the digest, not the DigestInfo.
    Ctx ctx(EVP_PKEY_CTX_new(bound_.get(), nullptr), EVP_PKEY_CTX_free);
    // No padding is set on this context, so OpenSSL's default for RSA, PKCS#1 v1.5, applies.
    ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()), 1);
    IPrivateKey::Bytes signature(256);
    size_t length = signature.size();
    ASSERT_EQ(EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest_.data(), digest_.size()), 1);
    ASSERT_EQ(key_->calls.size(), 1u);
    EXPECT_EQ(key_->calls[0].padding, RSA_PKCS1_PADDING);
    EXPECT_EQ(key_->calls[0].data, digest_);

    // A software key signs PSS through OpenSSL's own method.
    std::shared_ptr<EVP_PKEY> software = SoftwareKey::ReadKey(s_dir->Path() + "/rsa.key");
    Ctx own = PssContext(software.get(), EVP_sha256(), RSA_PSS_SALTLEN_DIGEST);
    ASSERT_TRUE(own);
    length = signature.size();
    ASSERT_EQ(EVP_PKEY_sign(own.get(), signature.data(), &length, digest_.data(), digest_.size()), 1);
    signature.resize(length);
    EXPECT_EQ(Verify(digest_, signature), 0);
    // Still the one call from the first half: the software key was signed with directly and key_
    // was not involved.
    EXPECT_EQ(key_->calls.size(), 1u);
}

// A key OpenSSL read from PEM itself, never bound to a provider key, keeps
// OpenSSL's own signing once the method is installed: a request of it with
// PKCS#1 and with PSS verifies.
TEST_F(PssKeyMethodTest, PemKeyOutsideTheCallbacksSignsRequests)
{
    Pkey pem;
    {
        FILE* file = std::fopen((s_dir->Path() + "/rsa.key").c_str(), "r");
        ASSERT_NE(file, nullptr);
        pem.reset(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
        std::fclose(file);
    }
    ASSERT_TRUE(pem);
    // Both paddings go through the installed method, so each has to be handed on for a key that
    // has no callbacks.
    for (int padding : {1, RSA_PKCS1_PSS_PADDING}) {
        SCOPED_TRACE(padding);
        qelCertReqPKCS10::Pkcs10 builder;
        builder.AddSubjectAttribute("2.5.4.3", "PEM key", V_ASN1_UTF8STRING);
        qelCertReqPKCS10::Pkcs10::Bytes der;
        std::string skid;
        ASSERT_EQ(builder.Create(pem.get(), "SHA256", der, skid, padding, -1), qelCertReqPKCS10::Pkcs10::Ok);
        // d2i_X509_REQ moves the pointer it is given past the data it has read, so it gets a
        // separate cursor.
        const unsigned char* cursor = der.data();
        std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(
            d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())), X509_REQ_free);
        ASSERT_TRUE(request);
        // publicKey_ comes from the same rsa.key file, so it is the matching half of the key that
        // signed the request.
        EXPECT_EQ(X509_REQ_verify(request.get(), publicKey_.get()), 1);
    }
    EXPECT_TRUE(key_->calls.empty());
}
