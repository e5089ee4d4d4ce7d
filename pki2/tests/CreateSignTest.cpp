// "CreateSign" through QelPKI2_ProcessJSON with the key of a software CSP
// container whose certificate is in the user's "MY" store; openssl checks
// the CMS signature.
#include "JsonHost.h"
#include "PublicKeyPem.h"
#include "BareProvider.h"

#include "pki2/GlobalOpts.h"
#include "pki2/ICertStore.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/OpenSSL_Holders.h"
#include "pki2/ProviderManager.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2.h"
#include "pki2/Utils.h"

#include <platform/CertStore.h>
#include <platform/CryptoApiStore.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace QelPKI2Lib;

namespace {

// RefusalsNameTheirCause builds its expected text from this same constant. SetUpTestSuite spells
// the name once more as a wide string; the two must agree, or a request would search a provider
// other than the one that made the signer's key.
const char kAesCsp[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";

// A global environment is set up before the first suite and torn down after the last one, so both
// tokens exist while the tests run. googletest takes ownership of the registered object.
// TokenKeySignsThroughItsProvider has two tokens to tell apart and does so by label.
class TwoTokens : public ::testing::Environment {
public:
    void SetUp() override
    {
        SoftHsm::InitToken("Token A");
        SoftHsm::InitToken("Token B");
    }
    void TearDown() override { SoftHsm::Remove(); }
};
::testing::Environment* const g_tokens = ::testing::AddGlobalTestEnvironment(new TwoTokens);

// The user PIN of the tokens.
class TestPin : public QelCertMgrc::PINDialog {
public:
    // Returns at once without opening a window, so that the PIN login works in a run that has no
    // display and nobody to type.
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

using Answer = JsonAnswer;

Answer Process(const Json::Value& in)
{
    return CallJson("CreateSign", in);
}

// A signer's key in a container, its certificate from a root made by
// openssl in "MY" with the key beside it; a PSS certificate of the same key.
class CreateSignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        // Comes before the first store and provider call below, so that the keys are made in the
        // temporary folder and not in the user's own data folder. The last argument replaces a
        // value that is already set.
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        // Without the open-existing flag CertOpenStore makes a system store that is missing. The
        // handles are closed at once, for only the existence of the two stores matters here.
        for (const char16_t* name : {u"MY", u"CA"}) {
            qelwin::HCERTSTORE made = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                                             qelwin::CERT_SYSTEM_STORE_CURRENT_USER, name);
            ASSERT_NE(made, nullptr);
            qelwin::CertCloseStore(made, 0);
        }
        std::shared_ptr<IProvider> provider =
            ProviderManager::GetInstance().GetProvider(IProvider::WString(L"Microsoft Enhanced RSA and AES Cryptographic Provider"));
        ASSERT_TRUE(provider);
        // The private half stays in the container "signer". openssl gets the public half alone,
        // which is why the certificates below need a detour.
        std::shared_ptr<IPrivateKey> key = provider->GenerateKeyRSA(2048, L"signer", Sign, nullptr);
        ASSERT_TRUE(key);
        TestSupport::WriteText(Path("signer.pub"), PublicPem(*key));
        ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
                         "-subj", "/CN=Signing Root", "-days", "30"}));
        // A certificate request has to be signed with its own private key, which openssl does not
        // have for the container. The root key therefore signs a request that supplies only the
        // subject, and -force_pubkey puts the container's public key into the certificate made
        // from it.
        ASSERT_TRUE(Ssl({"req", "-new", "-key", "root.key", "-subj", "/CN=Signer", "-out", "signer.csr"}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "signer.csr", "-force_pubkey", "signer.pub", "-CA", "root.pem",
                         "-CAkey", "root.key", "-set_serial", "7", "-days", "30", "-sha256", "-out", "signer.pem"}));
        // Same key and subject, but the root signs with PSS padding, which makes the certificate's
        // own signature algorithm PSS. Serial 8 keeps it apart from signer.pem with serial 7,
        // since both have the same issuer.
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "signer.csr", "-force_pubkey", "signer.pub", "-CA", "root.pem",
                         "-CAkey", "root.key", "-set_serial", "8", "-days", "30", "-sigopt", "rsa_padding_mode:pss",
                         "-sha256", "-out", "pss.pem"}));
        std::unique_ptr<ICertStore> store = provider->GetUserCertStore();
        ASSERT_TRUE(store);
        // A CreateSign request carries only a certificate. Importing it together with the key is
        // what lets the library get from that certificate to the private key in the container.
        store->ImportCertificate(ReadText(Path("signer.pem")).c_str(), ICertStore::TextList(), key.get());
        store->ImportCertificate(ReadText(Path("pss.pem")).c_str(), ICertStore::TextList(), key.get());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // GlobalOpts is one object for the whole process. A ConfirmSignature bit left set by
    // RefusalsNameTheirCause would make later signing tests ask for the box and fail. TearDown
    // runs after a failed ASSERT too, which a last line in the test would not.
    void TearDown() override { GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::ConfirmSignature; }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }
    static bool Ssl(const std::vector<std::string>& args) { return TestSupport::OpenSsl(*s_dir, args); }
    // The members a plain signing request needs. Tests add Base64 or ReaderName to the result, or
    // take members away, and the certificate is named by its file in the suite's folder.
    static Json::Value In(const std::string& certificate, const std::string& data)
    {
        Json::Value in;
        in["X509PEM"] = ReadText(Path(certificate));
        in["Data"] = data;
        in["ProviderName"] = kAesCsp;
        return in;
    }
    // The signature's DER in a file; false when the reply has none.
    static bool SaveSignature(const Json::Value& reply, const std::string& file)
    {
        if (!reply.isMember("CmsSignature"))
            return false;
        const std::string text = reply["CmsSignature"].asString();
        // Checks the line length: 76 characters and then a newline, so newlines belong at 76, 153,
        // 230 and so on, 77 apart. A text of 100 characters has one at index 76; a text of 76 or
        // fewer never enters the loop.
        for (size_t at = 76; at < text.size(); at += 77)
            if (text[at] != '\n')
                return false;
        // The reply must end without a newline. openssl reads the base64 by lines, so one is added
        // when the file is written.
        if (!text.empty() && text.back() == '\n')
            return false;
        TestSupport::WriteText(Path(file + ".b64"), text + "\n");
        return Ssl({"base64", "-d", "-in", file + ".b64", "-out", file});
    }

    static TestSupport::TempDir* s_dir;
};

TestSupport::TempDir* CreateSignTest::s_dir = nullptr;

TEST_F(CreateSignTest, SignatureVerifiesWithTheRootAndCarriesOnlyTheSigner)
{
    const Answer answer = Process(In("signer.pem", "Data to sign: příliš žluťoučký kůň"));
    ASSERT_EQ(answer.result, 0) << answer.error;
    ASSERT_TRUE(SaveSignature(answer.reply, "text.der"));
    // This checks the signature and the chain up to root.pem. No -content is given, so the text
    // must be inside the CMS itself, and -out writes what was found there.
    ASSERT_TRUE(Ssl({"cms", "-verify", "-inform", "DER", "-in", "text.der", "-CAfile", "root.pem", "-out",
                     "text.out"}));
    EXPECT_EQ(ReadText(Path("text.out")), "Data to sign: příliš žluťoučký kůň");
    ASSERT_TRUE(Ssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", "text.der", "-out", "text.txt"}));
    const std::string printed = ReadText(Path("text.txt"));
    // The match includes the line break and the indentation openssl prints. Without signed
    // attributes the signature covers the content's digest directly.
    EXPECT_NE(printed.find("signedAttrs:\n          <ABSENT>"), std::string::npos) << printed;
    EXPECT_NE(printed.find("algorithm: sha256"), std::string::npos);
    size_t certificates = 0;
    // Each search starts one character behind the last hit, so a label is counted once. One
    // certificate means that the root was not added beside the signer's.
    for (size_t at = printed.find("d.certificate:"); at != std::string::npos;
         at = printed.find("d.certificate:", at + 1))
        ++certificates;
    EXPECT_EQ(certificates, 1u) << printed;
}

TEST_F(CreateSignTest, Base64DataIsDecodedFirst)
{
    // The newline inside the base64 has to be skipped: "AAEC" gives 00 01 02 and "/f7/" gives FD
    // FE FF, six bytes in all. The first one is zero, so a result handled as a C string would come
    // out empty.
    Json::Value in = In("signer.pem", "AAEC\n/f7/");
    in["Base64"] = true;
    const Answer answer = Process(in);
    ASSERT_EQ(answer.result, 0) << answer.error;
    ASSERT_TRUE(SaveSignature(answer.reply, "bytes.der"));
    ASSERT_TRUE(Ssl({"cms", "-verify", "-inform", "DER", "-in", "bytes.der", "-CAfile", "root.pem", "-out",
                     "bytes.out"}));
    EXPECT_EQ(TestSupport::ReadFileBytes(Path("bytes.out")), (TestSupport::Bytes{0, 1, 2, 0xFD, 0xFE, 0xFF}));

    // Base64 false: the text itself.
    in["Base64"] = false;
    // Only the flag differs from the request above, yet now the nine characters are signed as they
    // stand, newline included.
    const Answer plain = Process(in);
    ASSERT_EQ(plain.result, 0) << plain.error;
    ASSERT_TRUE(SaveSignature(plain.reply, "plain.der"));
    ASSERT_TRUE(Ssl({"cms", "-verify", "-inform", "DER", "-in", "plain.der", "-CAfile", "root.pem", "-out",
                     "plain.out"}));
    EXPECT_EQ(ReadText(Path("plain.out")), "AAEC\n/f7/");
}

TEST_F(CreateSignTest, RefusalsNameTheirCause)
{
    const Json::Value good = In("signer.pem", "x");
    // Works on a copy of the good request, so each case differs from it in one member. A null
    // value means that the member is removed, anything else replaces it.
    const auto with = [&](const char* member, const Json::Value& value) {
        Json::Value in = good;
        if (value.isNull())
            in.removeMember(member);
        else
            in[member] = value;
        return in;
    };
    // An empty object is answered like an absent IN, not with the first member it lacks. root.pem
    // is a well-formed certificate that was not imported into the store, so that case fails in the
    // search and not in the parsing.
    const struct {
        Json::Value in;
        std::string error;
    } cases[] = {
        {Json::Value(Json::objectValue), "ProcessJSON: Missing member [IN]"},
        {with("Data", Json::Value()), "ProcessJSON: Missing member [Data]"},
        {with("ProviderName", Json::Value()), "ProcessJSON: Missing member [ProviderName]"},
        {with("ProviderName", "No Such Provider"),
         "ProcessJSON::CreateSign: Failed to get provider [No Such Provider]"},
        {with("X509PEM", ReadText(Path("root.pem"))),
         "ProcessJSON::CreateSign: Failed to find certificate in CertStore for provider [" + std::string(kAesCsp) +
             "]"},
    };
    for (const auto& c : cases) {
        const Answer answer = Process(c.in);
        EXPECT_EQ(answer.result, 1) << c.error;
        // Only the beginning is compared, so the library may append details to the message.
        EXPECT_EQ(answer.error.substr(0, c.error.size()), c.error);
        EXPECT_FALSE(answer.reply.isMember("CmsSignature"));
    }
    // The PSS certificate is refused as an unsupported signature algorithm,
    // before the confirmation box: without a display the box itself would
    // fail with 223, as it does for the certificate the library signs with.
    GlobalOpts& options = GlobalOpts::GetInstance();
    ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
    options.m_dictionary.SetLanguage("en_US");
    options.m_guiFlags |= GlobalOpts::ConfirmSignature;
    const Answer pss = Process(In("pss.pem", "x"));
    EXPECT_NE(pss.error.find("Unsupported sign algorithm"), std::string::npos) << pss.error;
    EXPECT_NE(pss.error.find("210"), std::string::npos) << pss.error;
    // The request would be signed without the flag, so error 223 shows that it passed the
    // algorithm check and got as far as the box. The expectation holds only in a run without a
    // display.
    const Answer boxed = Process(good);
    EXPECT_EQ(boxed.result, 1);
    EXPECT_NE(boxed.error.find("223"), std::string::npos) << boxed.error;
    EXPECT_FALSE(boxed.reply.isMember("CmsSignature"));
}

TEST_F(CreateSignTest, TokenKeySignsThroughItsProvider)
{
    ProviderManager& manager = ProviderManager::GetInstance();
    manager.AddPkcs11Provider(Utils::MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
    std::shared_ptr<IProvider> provider;
    IProvider::WString reader;
    // Cards that are not PKCS#11 ones give a null dynamic_cast and are passed over, and the label
    // leaves out "Token A". If no card matches, provider stays null and the assertion behind the
    // loop ends the test.
    for (std::unique_ptr<CardIdentifier>& card : manager.GetCards(IProvider::WString()))
        if (auto* token = dynamic_cast<Pkcs11CardIdentifier*>(card.get()); token && token->GetTokenLabel() == L"Token B") {
            reader = token->GetReaderName();
            provider = manager.GetProvider(card.get());
        }
    ASSERT_TRUE(provider);
    // The cast is unchecked. It holds because the provider was obtained with a
    // Pkcs11CardIdentifier.
    auto* pkcs11 = static_cast<ProviderPkcs11*>(provider.get());
    // The card is given the address of the dialog. Static storage keeps that address valid beyond
    // this test's body, however long the provider lives.
    static TestPin pin;
    provider->SetReaderName(reader);
    pkcs11->GetCurrentCard().SetPINDialog(&pin);
    std::shared_ptr<IPrivateKey> key = provider->GenerateKeyRSA(2048, L"token signer", Sign, nullptr);
    ASSERT_TRUE(key);
    TestSupport::WriteText(Path("token.pub"), PublicPem(*key));
    // Reuses the signer's request for its subject and forces in the token's public key; serial 9
    // keeps it apart from 7 and 8. The output is DER because ImportCertificate takes the raw
    // bytes, and it is turned into PEM below because the request carries PEM.
    ASSERT_TRUE(Ssl({"x509", "-req", "-in", "signer.csr", "-force_pubkey", "token.pub", "-CA", "root.pem", "-CAkey",
                     "root.key", "-set_serial", "9", "-days", "30", "-sha256", "-outform", "DER", "-out",
                     "token.der"}));
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(Path("token.der"));
    key->ImportCertificate(IPrivateKey::Bytes(der.begin(), der.end()));
    ASSERT_TRUE(Ssl({"x509", "-inform", "DER", "-in", "token.der", "-out", "token.pem"}));

    Json::Value in = In("token.pem", "Signed on the token");
    // The name is taken from the provider itself, so the request names exactly the one whose key
    // was made above. ReaderName is needed in addition, as two tokens are present.
    const std::string name = Utils::WideChar2String(provider->GetProviderName().c_str(), "UTF-8");
    in["ProviderName"] = name;
    in["ReaderName"] = Utils::WideChar2String(reader.c_str(), "UTF-8");
    const Answer answer = Process(in);
    ASSERT_EQ(answer.result, 0) << answer.error;
    ASSERT_TRUE(SaveSignature(answer.reply, "token.p7"));
    ASSERT_TRUE(Ssl({"cms", "-verify", "-inform", "DER", "-in", "token.p7", "-CAfile", "root.pem", "-out",
                     "token.out"}));
    EXPECT_EQ(ReadText(Path("token.out")), "Signed on the token");
}

} // namespace
