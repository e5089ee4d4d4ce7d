// Keys of a test provider signing through the OpenSSL key callbacks: CMS
// messages that openssl verifies, the digests and padding SignData sees, the
// callbacks' refusals, and the provider base's key cache and key lookups.
#include "Key/KeyCallbacks.h"
#include "RecordingHost.h"
#include "TestKey.h"
#include "TestProvider.h"

#include "pki2/CertificatesTools.h"
#include "pki2/GlobalOpts.h"
#include "pki2/QelPKI2Exception.h"

#include <crypt2/X509Certificate.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <openssl/cms.h>

#include <functional>

using namespace QelPKI2Lib;

namespace {

// Signs with software keys through a provider and checks both ends: what openssl makes of the
// message, and what the key was asked to sign. The suite fixture issues a root and three
// certificates into one shared directory; its tests add a key from there to a provider, sign, and
// read the calls the key recorded. Giving the key a fixed answer shows which signatures are
// refused. The tests after the fixture's need no files: they count the requests that reach a
// provider to tell cached answers from fresh ones, and check key specs, classification by name and
// the choice of a card.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Matches a part of one line, so a test can leave out whatever surrounds the message. A text
// spread over two log entries is not found.
bool Logged(const PKI2Test::RecordingHost& host, const std::wstring& part)
{
    for (const std::wstring& line : host.Texts())
        if (line.find(part) != std::wstring::npos)
            return true;
    return false;
}

// OpenSSL's signature of a digest with the key, as a byte string; empty on failure.
IPrivateKey::Bytes SignDigest(EVP_PKEY* key, const EVP_MD* md, const IPrivateKey::Bytes& digest)
{
    // The smart pointer frees the context on each of the returns below, and its deleter is not run
    // when the creation gave null.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    // The order of the conditions counts: the digest type can be set on a context only after the
    // sign operation was initialised, and the chain stops at the first failure.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1)
        return {};
    size_t length = 0;
    // With no output buffer OpenSSL reports the largest possible size and signs nothing, so the
    // key is asked once, by the second call.
    if (EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) != 1)
        return {};
    IPrivateKey::Bytes signature(length);
    if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest.data(), digest.size()) != 1)
        return {};
    // The size asked for is an upper bound. A P-256 signature takes up to 72 bytes in DER, but two
    // 32-byte numbers with clear top bits take 2 + 34 + 34 = 70, so the tail is cut off.
    signature.resize(length);
    return signature;
}

} // namespace

// The keys and certificates are made once and shared by the tests, which must leave them
// unchanged. Scratch files such as message.der and exported.pem are overwritten by each use, so
// nothing may rely on them after the step that wrote them.
class KeySigningTest : public ::testing::Test {
protected:
    // Each command needs the files of the ones before it: the root's key signs the other
    // certificates, a request comes before its certificate, and ext.cnf before the commands that
    // name it.
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        TestSupport::WriteText(s_dir->Path() + "/ext.cnf",
                               "[user]\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                               "keyUsage=critical,digitalSignature,nonRepudiation\n");
        ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
                         "-subj", "/CN=Signing Test Root", "-days", "30"}));
        // The base name ties the files together: AddKey reads name.key and the tests load
        // name.pem.
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "rsa.key", "-out", "rsa.csr",
                         "-subj", "/CN=RSA Signer"}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "rsa.csr", "-CA", "root.pem", "-CAkey", "root.key", "-out", "rsa.pem",
                         "-days", "30", "-sha256", "-extfile", "ext.cnf", "-extensions", "user"}));
        // The curve fixes the sizes used below: a P-256 signature is two numbers of 32 bytes, 64
        // in raw form.
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                         "ec.key", "-out", "ec.csr", "-subj", "/CN=EC Signer"}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "ec.csr", "-CA", "root.pem", "-CAkey", "root.key", "-out", "ec.pem",
                         "-days", "30", "-sha256", "-extfile", "ext.cnf", "-extensions", "user"}));
        // Issued from the same request as rsa.pem, so it holds the same public key and fits
        // rsa.key. What matters here is the padding of the issuer's signature on it.
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "rsa.csr", "-CA", "root.pem", "-CAkey", "root.key", "-out", "pss.pem",
                         "-days", "30", "-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:20"}));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static bool Ssl(const std::vector<std::string>& args) { return TestSupport::OpenSsl(*s_dir, args); }
    static std::string Path(const std::string& name) { return s_dir->Path() + "/" + name; }
    static std::string Text(const std::string& name)
    {
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(Path(name));
        return std::string(bytes.begin(), bytes.end());
    }

    // A provider with the software key of `name` under the container name "signer".
    static std::shared_ptr<SoftwareKey> AddKey(SoftwareProvider& provider, const std::string& name)
    {
        // The container name is the same for each key added, so a provider given two of them
        // cannot tell them apart by name; a test that does so works with the returned pointers.
        // The provider shares the key, so its recorded calls can be read through the pointer after
        // signing.
        auto key = std::make_shared<SoftwareKey>(L"signer", SoftwareKey::ReadKey(Path(name + ".key")));
        provider.keys.push_back(key);
        return key;
    }

    // openssl's verdict on a CMS message (exit status 0), its content in `content`.
    static int VerifyWithOpenssl(const IPrivateKey::Bytes& message, std::string& content)
    {
        TestSupport::WriteFile(Path("message.der"), TestSupport::Bytes(message.begin(), message.end()));
        // Without this, the content left by an earlier message could pass for the result of a run
        // that wrote nothing. On the first use there is no file and the failed removal does not
        // matter.
        std::remove(Path("content.bin").c_str());
        // Status 0 means more than a matching signature: the signer's certificate must also chain
        // up to root.pem.
        const int status = TestSupport::RunOpenSsl(s_dir->Path(), {"cms", "-verify", "-inform", "DER", "-in",
                                                                   "message.der", "-CAfile", "root.pem", "-out",
                                                                   "content.bin"});
        content = Text("content.bin");
        return status;
    }

    // Set while the suite runs and null otherwise, so the helpers that read it may be called only
    // from the suite's tests.
    static inline TestSupport::TempDir* s_dir = nullptr;
};

TEST_F(KeySigningTest, CmsSignedThroughTheProviderKeyVerifiesWithOpenssl)
{
    // The hash name and padding that SignData is expected to receive: an RSA key gets the name and
    // padding 1, an EC key an empty name and -1.
    struct Case {
        const char* name;
        std::string hashName;
        int padding;
    };
    // The EC certificate was signed with sha256WithRSAEncryption: SHA-256 as well.
    const Case cases[] = {{"rsa", "Sha256", 1}, {"ec", "", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftwareProvider provider;
        AddKey(provider, c.name);
        std::shared_ptr<IPrivateKey> found = provider.GetKey(IProvider::WString(L"signer"));
        ASSERT_TRUE(found);
        // The cast holds because the keys of this provider come from AddKey, which makes
        // SoftwareKey objects.
        auto* key = static_cast<SoftwareKey*>(found.get());

        QelCrypt2Lib::X509Certificate certificate(Text(std::string(c.name) + ".pem").c_str());
        const std::string text = "Signed by the card & verified by openssl\n";
        const IPrivateKey::Bytes data(text.begin(), text.end());
        const IPrivateKey::Bytes message = key->CmsSign(certificate, data);

        std::string content;
        EXPECT_EQ(VerifyWithOpenssl(message, content), 0);
        EXPECT_EQ(content, text);
        // One message costs one signature, which matters for a key that may ask its user each
        // time.
        ASSERT_EQ(key->calls.size(), 1u);
        EXPECT_EQ(key->calls[0].hashName, c.hashName);
        EXPECT_EQ(key->calls[0].padding, c.padding);
        // The bare digest, never a DigestInfo.
        EXPECT_EQ(key->calls[0].data.size(), 32u);

        // The data embedded, the signer's certificate inside, no signed attributes.
        const unsigned char* cursor = message.data();
        // The parser moves the pointer it is given past what it read, hence a separate cursor.
        std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
            d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(message.size())), CMS_ContentInfo_free);
        ASSERT_TRUE(cms);
        EXPECT_EQ(CMS_is_detached(cms.get()), 0);
        // This call hands over a list with its own references, freed below together with its
        // certificates. The signer list fetched further down belongs to the message and must not
        // be freed.
        STACK_OF(X509)* certificates = CMS_get1_certs(cms.get());
        ASSERT_NE(certificates, nullptr);
        EXPECT_EQ(sk_X509_num(certificates), 1);
        EXPECT_EQ(X509_cmp(sk_X509_value(certificates, 0), certificate.GetX509()), 0);
        sk_X509_pop_free(certificates, X509_free);
        CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
        // OpenSSL answers -1 when there is no attribute set at all and 0 for an empty one; both
        // mean that the signature covers the content's digest directly.
        EXPECT_LE(CMS_signed_get_attr_count(signer), 0);
    }
}

TEST_F(KeySigningTest, PrivateKeyExportInPemArmour)
{
    struct Case {
        const char* name;
        const char* label;
    };
    for (const Case& c : {Case{"rsa", "RSA PRIVATE KEY"}, Case{"ec", "EC PRIVATE KEY"}}) {
        SCOPED_TRACE(c.name);
        SoftwareProvider provider;
        std::shared_ptr<SoftwareKey> key = AddKey(provider, c.name);
        const std::string pem = key->GetPrivateKeyPEM();
        // Searching backwards from position 0 can match at the very start alone, so this is a test
        // for a prefix.
        EXPECT_EQ(pem.rfind(std::string("-----BEGIN ") + c.label + "-----\n", 0), 0u);
        const std::string end = std::string("\n-----END ") + c.label + "-----";
        // Stops the test when the text is too short, since the unsigned subtraction in the next
        // check would wrap around.
        ASSERT_GT(pem.size(), end.size());
        EXPECT_EQ(pem.substr(pem.size() - end.size()), end);
        size_t longest = 0;
        // Walks the lines by their start. The last one has no newline, so its end is set to the
        // text's size and the next start, size + 1, ends the loop.
        for (size_t start = 0, stop; start < pem.size(); start = stop + 1) {
            stop = pem.find('\n', start);
            if (stop == std::string::npos)
                stop = pem.size();
            longest = std::max(longest, stop - start);
        }
        // The body is broken at 76 characters, that is 57 bytes of key a line, and not at the 64
        // usual in PEM. An exact match also proves that at least one full line was written.
        EXPECT_EQ(longest, 76u);
        // openssl reads it as the same key.
        TestSupport::WriteText(Path("exported.pem"), pem + "\n");
        // The public halves are compared because openssl writes them in one form, whatever form
        // the private key file has.
        ASSERT_TRUE(Ssl({"pkey", "-in", "exported.pem", "-pubout", "-out", "exported.pub"}));
        ASSERT_TRUE(Ssl({"pkey", "-in", std::string(c.name) + ".key", "-pubout", "-out", "original.pub"}));
        EXPECT_EQ(Text("exported.pub"), Text("original.pub"));
    }
    // A key that gives no private key out.
    SoftwareKey empty(L"none");
    try {
        empty.GetPrivateKey();
        ADD_FAILURE() << "no key, no error";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
        EXPECT_EQ(e.GetErrorMessage(), L"Error while getting key from openssl EVP_PKEY!");
    }
    // The same missing key that makes GetPrivateKey throw gives an empty text here, so a caller of
    // this method has to check for it.
    EXPECT_EQ(empty.GetPrivateKeyPEM(), "");
}

// The signature algorithm of the certificate decides, not the type of the key: the same RSA key
// signs with rsa.pem in the tests around this one.
TEST_F(KeySigningTest, PssCertificateIsRefusedBeforeTheKeyIsAsked)
{
    SoftwareProvider provider;
    std::shared_ptr<SoftwareKey> key = AddKey(provider, "rsa");
    QelCrypt2Lib::X509Certificate certificate(Text("pss.pem").c_str());
    try {
        key->CmsSign(certificate, IPrivateKey::Bytes{1, 2, 3});
        ADD_FAILURE() << "signed with a PSS certificate";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 210);
        EXPECT_EQ(e.GetErrorMessage(), L"Unsupported sign algorithm");
    }
    // No recorded call shows that the refusal came before SignData, so a card would not have been
    // used for nothing.
    EXPECT_TRUE(key->calls.empty());
}

TEST_F(KeySigningTest, TheSignatureIsConfirmedBeforeTheKeyIsAsked)
{
    SoftwareProvider provider;
    std::shared_ptr<SoftwareKey> key = AddKey(provider, "rsa");
    QelCrypt2Lib::X509Certificate certificate(Text("rsa.pem").c_str());
    // The question is switched on and has no texts: it fails, and with it
    // the signing, before the key signs anything.
    GlobalOpts& options = GlobalOpts::GetInstance();
    // The options are one object for the whole process, so a flag left set would make the signing
    // in later tests ask as well.
    const uint32_t saved = options.m_guiFlags;
    options.m_guiFlags = GlobalOpts::ConfirmSignature;
    try {
        key->CmsSign(certificate, IPrivateKey::Bytes{1, 2, 3});
        ADD_FAILURE() << "signed without the confirmation";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
    }
    // Placed after the catch, so that both the expected exception and an unexpected return come
    // through here.
    options.m_guiFlags = saved;
    EXPECT_TRUE(key->calls.empty());
}

TEST_F(KeySigningTest, CallbacksRefuseSignaturesOfTheWrongShape)
{
    struct Case {
        const char* name;
        size_t length;
        std::wstring logged;
    };
    // Each answer is one byte short: 255 of the 256 bytes of a 2048-bit RSA signature, and 63 of
    // the 64 that split into two halves of 32.
    const Case cases[] = {
        {"rsa", 255,
         L"RSAPrivateEncryptCallback: Wrong length of the signature. Expected signature length: 256 bytes. Real "
         L"signature length: 255"},
        {"ec", 63, L"Signature size is wrong"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKI2Test::InstalledRecorder recorder;
        SoftwareProvider provider;
        std::shared_ptr<SoftwareKey> key = AddKey(provider, c.name);
        key->replacement = IPrivateKey::Bytes(c.length, 0x5A);
        QelCrypt2Lib::X509Certificate certificate(Text(std::string(c.name) + ".pem").c_str());
        // The kind of exception is left open; the logged text is what shows that the length was
        // the reason.
        EXPECT_ANY_THROW(key->CmsSign(certificate, IPrivateKey::Bytes{1, 2, 3}));
        EXPECT_TRUE(Logged(recorder.host, c.logged));
    }
}

TEST_F(KeySigningTest, SignatureOfTheRightLengthThatDoesNotVerifyIsNoMessage)
{
    PKI2Test::InstalledRecorder recorder;
    SoftwareProvider provider;
    std::shared_ptr<SoftwareKey> key = AddKey(provider, "rsa");
    // With 256 bytes the answer passes the length check that refuses 255 above, so it can fail
    // only later, when the signature is checked against the certificate's key.
    key->replacement = IPrivateKey::Bytes(256, 0x5A);
    QelCrypt2Lib::X509Certificate certificate(Text("rsa.pem").c_str());
    try {
        key->CmsSign(certificate, IPrivateKey::Bytes{1, 2, 3});
        ADD_FAILURE() << "a message with a wrong signature was returned";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
    }
    // The key was asked once, so the error comes from the check after signing and not from a
    // refusal before it.
    EXPECT_EQ(key->calls.size(), 1u);
}

// Works one level below CmsSign: the key is bound to the callbacks directly and OpenSSL is asked
// to sign a ready digest.
TEST_F(KeySigningTest, CallbacksHandOverDigestAndSplitTheEcSignature)
{
    SoftwareProvider provider;
    std::shared_ptr<SoftwareKey> ecKey = AddKey(provider, "ec");
    IPrivateKey::Bytes raw(64);
    // The bytes run from 1 to 64 without a repeat, so r must come out as 1 to 32 and s as 33 to
    // 64. Swapped or shifted halves would show.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<unsigned char>(i + 1);
    ecKey->replacement = raw;
    Pkey ecPublic(ecKey->GetPublicEVP_PKEY());
    Pkey ecBound(BindKeyToCallbacks(ecPublic.get(), ecKey.get()));
    ASSERT_TRUE(ecBound);
    const IPrivateKey::Bytes digest(32, 0x11);
    const IPrivateKey::Bytes der = SignDigest(ecBound.get(), EVP_sha256(), digest);
    ASSERT_FALSE(der.empty());
    const unsigned char* cursor = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    ASSERT_NE(sig, nullptr);
    IPrivateKey::Bytes r(32), s(32);
    // Writes the number at a fixed width with zeros in front, as the raw form has it. The numbers
    // belong to the signature object, which is therefore freed after both are copied.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), r.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), s.data(), 32);
    ECDSA_SIG_free(sig);
    EXPECT_EQ(r, IPrivateKey::Bytes(raw.begin(), raw.begin() + 32));
    EXPECT_EQ(s, IPrivateKey::Bytes(raw.begin() + 32, raw.end()));
    ASSERT_EQ(ecKey->calls.size(), 1u);
    EXPECT_EQ(ecKey->calls[0].data, digest);

    // A digest the library has no name for fails inside the RSA callback.
    PKI2Test::InstalledRecorder recorder;
    std::shared_ptr<SoftwareKey> rsaKey = AddKey(provider, "rsa");
    Pkey rsaPublic(rsaKey->GetPublicEVP_PKEY());
    Pkey rsaBound(BindKeyToCallbacks(rsaPublic.get(), rsaKey.get()));
    ASSERT_TRUE(rsaBound);
    // A SHA-224 digest has 28 bytes, which suits the digest type that was set, so OpenSSL accepts
    // the input and the request gets as far as the callback.
    EXPECT_TRUE(SignDigest(rsaBound.get(), EVP_sha224(), IPrivateKey::Bytes(28, 0x22)).empty());
    EXPECT_TRUE(rsaKey->calls.empty());
    EXPECT_TRUE(Logged(recorder.host, L"RSAPrivateEncryptCallback: An exception occurred - "
                                      L"QelPKI2Lib::QelPKI2Exception (ErrorNumber: 102, ErrorMessage: 'hash alg nid'"));
    // A key that is neither RSA nor EC is not bound.
    Pkey ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    // The refusal is a null result and not an exception, so callers have to test the pointer.
    EXPECT_EQ(BindKeyToCallbacks(ed.get(), rsaKey.get()), nullptr);
}

TEST(ProviderKeyCache, KeyListIsAskedOnceUntilErased)
{
    SoftwareProvider provider;
    EXPECT_TRUE(provider.GetAllKeys().empty());
    EXPECT_TRUE(provider.GetAllKeys().empty());
    // Nothing to cache: the provider is asked every time.
    EXPECT_EQ(provider.keyListRequests, 2);

    // The empty entry in the middle is dropped: three entries give two keys.
    provider.keys = {std::make_shared<SoftwareKey>(L"a"), nullptr, std::make_shared<SoftwareKey>(L"b")};
    EXPECT_EQ(provider.GetAllKeys().size(), 2u);
    EXPECT_EQ(provider.GetAllKeys().size(), 2u);
    // No key matches this hash, and the miss is answered from the loaded list without a new
    // request.
    EXPECT_EQ(provider.GetKeyByPubKeyHash(IPrivateKey::Bytes{1}), nullptr);
    // Two requests came from the empty provider and one from the filled list; the repeated listing
    // and the hash lookup added none.
    EXPECT_EQ(provider.keyListRequests, 3);
    EXPECT_TRUE(provider.GetKeyCache().IsLoaded());

    provider.EraseKeyCache();
    EXPECT_FALSE(provider.GetKeyCache().IsLoaded());
    EXPECT_EQ(provider.GetAllKeys().size(), 2u);
    EXPECT_EQ(provider.keyListRequests, 4);
}

TEST(ProviderKeyCache, LookupsTryTheFlagsInOrderAndCacheWithTheRequestedFlags)
{
    SoftwareProvider provider;
    provider.keys = {std::make_shared<SoftwareKey>(L"k")};
    // The stub answers a lookup with key spec 2 and not one with 1, so the first attempt fails and
    // the second finds the key.
    provider.answerSpec = 2; // the provider's signature key spec only
    std::shared_ptr<IPrivateKey> key = provider.GetKey(IProvider::WString(L"k"));
    ASSERT_TRUE(key);
    // SignDecrypt (key spec 1) first, then Sign (2).
    EXPECT_EQ(provider.lookups, (std::vector<int>{1, 2}));
    EXPECT_EQ(key->GetKeySpec(), static_cast<uint32_t>(Sign));
    // Found again in the cache, not asked for once more; the list is still
    // not loaded.
    EXPECT_EQ(provider.GetKey(IProvider::WString(L"k"), static_cast<uint32_t>(Sign)), key);
    EXPECT_EQ(provider.lookups.size(), 2u);
    EXPECT_FALSE(provider.GetKeyCache().IsLoaded());

    // GetKeys tries Sign first, then SignDecrypt.
    provider.lookups.clear();
    // Without erasing, the key cached above would answer for Sign and the recorded order would
    // lack the 2.
    provider.EraseKeyCache();
    EXPECT_EQ(provider.GetKeys(IProvider::WString(L"k")).size(), 1u);
    EXPECT_EQ(provider.lookups, (std::vector<int>{2, 1}));

    // A key that also decrypts answers both from the cache and is listed once.
    auto both = std::make_shared<SoftwareKey>(L"k");
    // With both bits set, the key found by the first lookup also satisfies the second question, so
    // the lookup with 1 is not made.
    both->extended = 0x03;
    provider.keys = {both};
    provider.lookups.clear();
    provider.EraseKeyCache();
    EXPECT_EQ(provider.GetKeys(IProvider::WString(L"k")).size(), 1u);
    EXPECT_EQ(provider.lookups, (std::vector<int>{2}));
}

TEST(PrivateKeyBase, KeySpecStorageAndMatching)
{
    const std::pair<uint32_t, uint32_t> stored[] = {{0x0C, 0x09}, {0x06, 0x03}, {0x08, 0x08}, {0x04, 0x01}};
    // The bit 0x04 is stored as 0x01 and the others stay: 0x0C is 0x08 + 0x04 and becomes 0x09,
    // 0x06 becomes 0x03, and 0x08 is kept.
    for (const auto& [given, kept] : stored) {
        SoftwareKey key(L"k");
        key.SetKeySpec(given);
        EXPECT_EQ(key.GetKeySpec(), kept) << std::hex << given;
    }
    struct Case {
        uint32_t keySpec;
        const wchar_t* name;
        uint32_t requested;
        bool equal;
    };
    // A key matches when it has the requested bit, so 0x03 answers for 0x01, and the name must
    // agree in case. A request of 0x00 matches a key with 0x00 alone; a plain mask test would
    // accept it for any key.
    const Case cases[] = {
        {0x03, L"k", 0x01, true},  {0x03, L"K", 0x01, false}, {0x01, L"k", 0x02, false},
        {0x20, L"k", 0x20, true},  {0x01, L"k", 0x20, false}, {0x00, L"k", 0x00, true},
        {0x01, L"k", 0x00, false},
    };
    for (const Case& c : cases) {
        SoftwareKey key(L"k");
        key.SetKeySpec(c.keySpec);
        EXPECT_EQ(key.Equals(IPrivateKey::WString(c.name), c.requested), c.equal)
            << std::hex << c.keySpec << " " << c.requested;
    }
}

namespace {

// A provider reduced to what the classification reads: its name, the card in use if there is one,
// and its list of hash algorithms.
class NamedProvider : public StubProvider {
public:
    explicit NamedProvider(const wchar_t* name, const wchar_t* cardName = nullptr)
    {
        m_providerName = WString(name);
        if (cardName != nullptr) {
            // SetCard is given a named pointer because it takes the unique_ptr by reference; a
            // pointer of this kind cannot be copied.
            std::unique_ptr<CardIdentifier> card(new CardIdentifier(name, cardName, L"Reader 0"));
            SetCard(card);
        }
    }
    std::vector<AlgInfo> hashes;
    std::vector<AlgInfo> GetSupportedHashAlgorithms() override { return hashes; }
};

} // namespace

TEST(ProviderKinds, ClassificationByProviderAndCardName)
{
    struct Case {
        const wchar_t* provider;
        const wchar_t* card;
        bool minidriver;
        bool tarnel;
        bool eop;
    };
    // The minidriver and eOP answers need both names to fit, so a known provider with another
    // card, or with none, is refused. The Tarnel answer follows the provider name alone, with or
    // without the leading underscore, but its case must match.
    const Case cases[] = {
        {L"Microsoft Base Smart Card Crypto Provider", L"Qel Starcos 3", true, false, false},
        {L"Microsoft Smart Card Key Storage Provider", L"Qel Starcos 3", true, false, false},
        {L"Microsoft Smart Card Key Storage Provider", L"Test Card", false, false, false},
        {L"Microsoft Smart Card Key Storage Provider", nullptr, false, false, false},
        {L"TarnelCSP", L"Qel Starcos 3", false, true, false},
        {L"_TarnelCSP", nullptr, false, true, false},
        {L"tarnelcsp", nullptr, false, false, false},
        {L"Czech eID v2.1 PKCS#11 library", L"Czech eOP2v1 CZE card", false, false, true},
        {L"Czech eID v2.1 PKCS#11 library", L"Other card", false, false, false},
    };
    for (const Case& c : cases) {
        NamedProvider provider(c.provider, c.card);
        EXPECT_EQ(provider.IsMinidriver(), c.minidriver) << c.provider << " " << (c.card ? c.card : L"-");
        EXPECT_EQ(provider.IsTarnel(), c.tarnel) << c.provider;
        EXPECT_EQ(provider.IsEOPCardAndProvider(), c.eop) << c.provider;
    }
    // The card name must carry the eSign ending and the key spec must be 0x08 or 0x04; either one
    // alone is not enough, and without a card the answer is no.
    EXPECT_TRUE(NamedProvider(L"P", L"Qel Starcos 3 eSign").IsEsignKey(0x08));
    EXPECT_TRUE(NamedProvider(L"P", L"Qel Starcos 3 eSign").IsEsignKey(0x04));
    EXPECT_FALSE(NamedProvider(L"P", L"Qel Starcos 3 eSign").IsEsignKey(0x01));
    EXPECT_FALSE(NamedProvider(L"P", L"Qel Starcos 3").IsEsignKey(0x08));
    EXPECT_FALSE(NamedProvider(L"P").IsEsignKey(0x08));
}

TEST(ProviderKinds, ExpiredCleanupGuardsAndOidSearch)
{
    // The authority's own CSP keeps its roots; the underscore variant does not.
    EXPECT_NO_THROW(NamedProvider(L"TarnelCSP").DeleteExpiredRootCerts());
    // The table above counts this name as Tarnel too, so the exemption from the cleanup is
    // narrower than IsTarnel.
    try {
        NamedProvider(L"_TarnelCSP").DeleteExpiredRootCerts();
        ADD_FAILURE() << "no root store, no error";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
        EXPECT_EQ(e.GetErrorMessage(), L"IProvider::DeleteExpiredRootCerts failed to GetRootCertStore for provider: "
                                       L"[_TarnelCSP]");
    }
    try {
        NamedProvider(L"P").DeleteExpiredCerts(-1);
        ADD_FAILURE() << "negative days accepted";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 102);
        EXPECT_EQ(e.GetErrorMessage(), L"IProvider::DeleteExpiredCerts daysAfterNotAfter < 0");
    }

    NamedProvider provider(L"P");
    provider.hashes.push_back(AlgInfo(std::wstring(L"SHA256"), 256, 256, "2.16.840.1.101.3.4.2.1"));
    std::vector<AlgInfo> found;
    // The result reads the other way round from what the name suggests: true means the OID was not
    // found, false that it was and its algorithm is in the list.
    EXPECT_TRUE(provider.FindOidInSupportedAlgorithms("1.2.3.4", found));
    EXPECT_FALSE(provider.FindOidInSupportedAlgorithms("2.16.840.1.101.3.4.2.1", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "SHA256");
}

namespace {

// A provider whose card list is the test's: one card per listed reader.
class CardListProvider : public StubProvider {
public:
    std::vector<std::wstring> readers;
    bool failing = false;
    int listed = 0;
    std::vector<std::unique_ptr<CardIdentifier>> GetCards(const WString& readerName) override
    {
        // Counted before the failure below, so a listing that throws is counted as well.
        ++listed;
        if (failing)
            QelPKI2Exception::Throw(207, L"no card list");
        std::vector<std::unique_ptr<CardIdentifier>> cards;
        // An empty reader name selects the cards of all readers, any other name just the reader
        // that equals it.
        for (const std::wstring& reader : readers)
            if (readerName.empty() || readerName == reader.c_str())
                cards.push_back(std::make_unique<CardIdentifier>(L"P", L"Card", reader.c_str()));
        return cards;
    }
};

} // namespace

TEST(ProviderCards, TheOnlyCardIsTakenAndReaderNamesChooseIt)
{
    CardListProvider provider;
    EXPECT_EQ(provider.GetCard(IProvider::WString()), nullptr);
    provider.EnumerateContainers();
    EXPECT_EQ(provider.GetUsedCard(), nullptr) << "no card, none in use";

    provider.readers = {L"Reader A"};
    provider.EnumerateContainers();
    ASSERT_NE(provider.GetUsedCard(), nullptr);
    EXPECT_EQ(provider.GetReaderName(), L"Reader A");
    // The count is compared before and after, because the cached card shows in the number of
    // listings and not in the result.
    const int listed = provider.listed;
    provider.EnumerateContainers();
    EXPECT_EQ(provider.listed, listed) << "a valid card in use is not looked up again";
    provider.GetUsedCard()->Invalidate();
    provider.EnumerateContainers();
    EXPECT_EQ(provider.listed, listed + 1) << "an invalid card is replaced";

    provider.readers = {L"Reader A", L"Reader B"};
    provider.SetReaderName(L"Reader B");
    EXPECT_EQ(provider.GetReaderName(), L"Reader B");
    // The listing for this name comes back empty, and the card found before stays in use.
    provider.SetReaderName(L"Reader C");
    EXPECT_EQ(provider.GetReaderName(), L"Reader B") << "a reader without the card changes nothing";
    provider.failing = true;
    // A failed listing is kept from the caller, and the card in use survives it.
    EXPECT_NO_THROW(provider.SetReaderName(L"Reader A"));
    EXPECT_EQ(provider.GetReaderName(), L"Reader B");
    // An empty name gives the card up. The listing still fails at this point, so this does not
    // depend on it.
    provider.SetReaderName(IProvider::WString());
    EXPECT_EQ(provider.GetUsedCard(), nullptr);
}

TEST(PrivateKeyBase, EidKeyOriginDataNeedsThePublicKeyBlobFirst)
{
    TestKey key(L"k");
    std::string oid;
    IPrivateKey::Bytes data;
    try {
        key.GetAttribute_eOPCardKOVData(oid, data);
        ADD_FAILURE() << "no blob, no error";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 213);
    }
    // The OID is written before the missing blob is noticed, so the caller has it although the
    // call threw.
    EXPECT_EQ(oid, "1.2.203.7064.1.1.12.20180406");
}
