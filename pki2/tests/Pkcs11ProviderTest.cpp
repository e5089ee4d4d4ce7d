// The PKCS#11 provider on two softhsm2 tokens: its cards are the slots
// pkcs11-tool lists, keys it generates or imports carry the attributes their
// flags ask for and sign what openssl verifies, certificates go to the key's
// place with their root, and objects of an earlier session are refused.
#include "PublicKeyPem.h"
#include "pki2/CertificatePkcs11.h"
#include "pki2/ICertStore.h"
#include "pki2/OpenSSL_Holders.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/PrivateKeyPkcs11.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/RequestPkcs10.h"
#include "pki2/Utils.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"
#include "testsupport/TestCertificates.h"

#include <certmgr/ModuleList.h>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <memory>
#include <string>
#include <vector>

using namespace QelPKI2Lib;
using Bytes = IPrivateKey::Bytes;
using TestSupport::TempDir;

namespace {

std::wstring Wide(const std::string& text) { return Utils::MultiByte2WideChar(text, "UTF-8"); }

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

// The user PIN, counting how often it is asked for.
class CountingPin : public QelCertMgrc::PINDialog {
public:
    int shown = 0;
    bool Show(int, int) override
    {
        ++shown;
        return true;
    }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

Bytes Sha256(const std::string& text)
{
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

// An ECDSA signature r || s as DER, for openssl.
TestSupport::Bytes EcdsaDer(const Bytes& raw)
{
    ECDSA_SIG* sig = ECDSA_SIG_new();
    const int half = static_cast<int>(raw.size() / 2);
    ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), half, nullptr), BN_bin2bn(raw.data() + half, half, nullptr));
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &der);
    TestSupport::Bytes out(der, der + length);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return out;
}

class Pkcs11ProviderTest : public ::testing::Test {
protected:
    void SetUp() override { provider_ = std::make_unique<ProviderPkcs11>(modules_, Wide(SoftHsm::kModule)); }

    // Uses the token of that label, with the test's PIN.
    void Use(const std::string& label)
    {
        for (std::unique_ptr<CardIdentifier>& card : provider_->GetCards(IProvider::WString())) {
            if (static_cast<Pkcs11CardIdentifier&>(*card).GetTokenLabel() == Wide(label)) {
                provider_->SetCard(card);
                provider_->GetCurrentCard().SetPINDialog(&pin_);
                return;
            }
        }
        FAIL() << "no token " << label;
    }
    std::string Objects(const std::string& label, const std::string& type)
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label '" +
                            label + "' --login --pin 1234 --list-objects --type " + type + " 2>&1");
    }
    bool Verifies(IPrivateKey& key, const std::vector<std::string>& options, const TestSupport::Bytes& signature,
                  const std::string& text)
    {
        TestSupport::WriteText(dir_ / "pub.pem", PublicPem(key));
        TestSupport::WriteText(dir_ / "data.txt", text);
        TestSupport::WriteFile(dir_ / "sig.bin", signature);
        std::vector<std::string> args = {"pkeyutl", "-verify", "-pubin", "-inkey", "pub.pem", "-rawin",
                                         "-in", "data.txt", "-sigfile", "sig.bin", "-digest", "sha256"};
        args.insert(args.end(), options.begin(), options.end());
        return TestSupport::RunOpenSsl(dir_.Path(), args) == 0;
    }

    QelCertMgrc::ModuleList modules_;
    std::unique_ptr<ProviderPkcs11> provider_;
    CountingPin pin_;
    TempDir dir_;
};

} // namespace

TEST_F(Pkcs11ProviderTest, CardsAreTheSlotsWithTokens)
{
    std::vector<std::wstring> listed;
    for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
        if (!slot.label.empty())
            listed.push_back(Wide(slot.description));
    std::vector<std::wstring> cards;
    for (const std::unique_ptr<CardIdentifier>& card : provider_->GetCards(IProvider::WString()))
        cards.push_back(card->GetReaderName());
    EXPECT_EQ(cards, listed);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(provider_->GetCards(listed.back()).size(), 1u);
    EXPECT_TRUE(provider_->GetCards(L"no such reader").empty());
    EXPECT_EQ(provider_->GetProviderType(), IProvider::Pkcs11);
    EXPECT_FALSE(provider_->IsTarnel());

    // No card, or a card of another provider, is refused.
    CardIdentifier foreign(L"P", L"C", L"R");
    for (CardIdentifier* card : {static_cast<CardIdentifier*>(nullptr), &foreign}) {
        try {
            provider_->UseCard(card);
            ADD_FAILURE() << "card accepted";
        } catch (const QelPKI2Exception& e) {
            EXPECT_EQ(e.GetErrorNumber(), 102);
        }
    }
}

TEST_F(Pkcs11ProviderTest, GeneratedKeysSignWhatOpensslVerifies)
{
    Use("Token A");
    std::shared_ptr<IPrivateKey> rsa = provider_->GenerateKeyRSA(2048, L"G", Sign, nullptr);
    std::shared_ptr<IPrivateKey> ec = provider_->GenerateKeyECC("1.2.840.10045.3.1.7", L"E", SignDecrypt, nullptr);
    ASSERT_TRUE(rsa && ec);
    EXPECT_EQ(rsa->GetKeySize(), 2048);
    EXPECT_EQ(rsa->GetAlg(), IPrivateKey::AlgRSA);
    EXPECT_EQ(ec->GetAlg(), IPrivateKey::AlgECC);

    const std::string objects = Objects("Token A", "privkey");
    EXPECT_NE(objects.find("label:      G"), std::string::npos) << objects;
    EXPECT_NE(objects.find("label:      E"), std::string::npos) << objects;
    const size_t g = objects.find("label:      G");
    const std::string gBlock = objects.substr(g, objects.find("Private Key Object", g) - g);
    EXPECT_NE(gBlock.find("sign"), std::string::npos) << gBlock;
    EXPECT_EQ(gBlock.find("decrypt"), std::string::npos) << gBlock;

    const std::string text = "to be signed";
    Bytes signature;
    rsa->SignData("SHA256", 1, Sha256(text), signature);
    EXPECT_TRUE(Verifies(*rsa, {}, TestSupport::Bytes(signature.begin(), signature.end()), text));
    rsa->SignData("sha256", 6, Sha256(text), signature);
    EXPECT_TRUE(Verifies(*rsa, {"-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:digest"},
                         TestSupport::Bytes(signature.begin(), signature.end()), text));
    ec->SignData("", -1, Sha256(text), signature);
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_TRUE(Verifies(*ec, {}, EcdsaDer(signature), text));

    try {
        rsa->SignData("sha256", 2, Sha256(text), signature);
        ADD_FAILURE() << "padding 2 signed";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 210);
        EXPECT_EQ(e.GetErrorMessage(), L"PKCS11 provider doesn't support this padding");
    }
    EXPECT_EQ(pin_.shown, 2 + 4) << "one login per generation and per signature";
    // A key that keeps its private half on the card gives none out.
    try {
        EVP_PKEY_free(rsa->GetPrivateEVP_PKEY());
        ADD_FAILURE() << "sensitive key exported";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 213);
    }
}

TEST_F(Pkcs11ProviderTest, KeysAreFoundByLabelOrIdAndTheirFlags)
{
    Use("Token B");
    std::shared_ptr<IPrivateKey> sign = provider_->GenerateKeyRSA(1024, L"SignOnly", Sign, nullptr);
    std::shared_ptr<IPrivateKey> both = provider_->GenerateKeyRSA(1024, L"Both", SignDecrypt, nullptr);
    ASSERT_TRUE(sign && both);
    const struct {
        const wchar_t* name;
        int flags;
        bool found;
    } cases[] = {
        {L"SignOnly", Sign, true},  {L"SignOnly", SignDecrypt, false}, {L"Both", Sign, false},
        {L"Both", SignDecrypt, true}, {L"Both", Sign | SignDecrypt, true}, {L"SignOnly", 0, false},
        {L"nothing", 3, false},
    };
    for (const auto& c : cases) {
        std::shared_ptr<IPrivateKey> key = provider_->GetKey(c.name, c.flags);
        EXPECT_EQ(key != nullptr, c.found) << c.name << " " << c.flags;
    }
    // The ID, as hexadecimal text, finds the key too.
    const IProvider::WString id = sign->GetKeyID();
    ASSERT_FALSE(id.empty());
    std::shared_ptr<IPrivateKey> byId = provider_->GetKey(id, static_cast<int>(Sign));
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->GetName(), L"SignOnly");

    // Deleting the key deletes both halves.
    std::shared_ptr<IPrivateKey> doomed = provider_->GetKey(L"Both", static_cast<int>(SignDecrypt));
    doomed->DeleteKey();
    EXPECT_EQ(Objects("Token B", "privkey").find("label:      Both"), std::string::npos);
    EXPECT_EQ(Objects("Token B", "pubkey").find("label:      Both"), std::string::npos);
}

TEST_F(Pkcs11ProviderTest, AKeyOfAnEarlierSessionIsRefused)
{
    Use("Token A");
    std::shared_ptr<IPrivateKey> key = provider_->GenerateKeyRSA(1024, L"Old", Sign, nullptr);
    ASSERT_NE(key, nullptr);
    Use("Token B");
    Bytes signature;
    try {
        key->SignData("sha256", 1, Bytes(32, 1), signature);
        ADD_FAILURE() << "old key signed";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 102);
        EXPECT_EQ(e.GetErrorMessage(), L"Session in which Pkcs11 object handle was acquired has expired");
    }
}

TEST_F(Pkcs11ProviderTest, AnAlwaysAuthenticateKeyAsksForThePinAgain)
{
    SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                 " --token-label 'Token B' --login --pin 1234 --keypairgen --key-type rsa:1024 --label Always"
                 " --id 0a0b --usage-sign --always-auth >/dev/null 2>&1");
    Use("Token B");
    // pkcs11-tool's public key may encrypt too.
    std::shared_ptr<IPrivateKey> key = provider_->GetKey(L"Always", static_cast<int>(Sign | SignDecrypt));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKeyID(), L"0a0b");
    Bytes signature;
    key->SignData("sha256", 1, Sha256("x"), signature);
    EXPECT_EQ(pin_.shown, 2);
    EXPECT_TRUE(Verifies(*key, {}, TestSupport::Bytes(signature.begin(), signature.end()), "x"));
}

TEST_F(Pkcs11ProviderTest, AKeyNeitherRsaNorEcSignsNothing)
{
    const std::string made =
        SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                     " --token-label 'Token A' --login --pin 1234 --keypairgen --key-type EC:edwards25519 --label Ed"
                     " --usage-sign 2>&1");
    Use("Token A");
    std::shared_ptr<IPrivateKey> key = provider_->GetKey(L"Ed", static_cast<int>(Sign | SignDecrypt));
    if (!key)
        GTEST_SKIP() << "the token makes no Ed25519 key: " << made;
    Bytes signature{1, 2, 3};
    try {
        key->SignData("", -1, Sha256("x"), signature);
        ADD_FAILURE() << "signed with an Ed25519 key";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 210);
    }
    EXPECT_EQ(signature, (Bytes{1, 2, 3}));
    EXPECT_EQ(pin_.shown, 0) << "refused before the login";
}

TEST_F(Pkcs11ProviderTest, CertificatesJoinTheirKeyAndTheRootComesFirst)
{
    Use("Token A");
    std::shared_ptr<IPrivateKey> key = provider_->GenerateKeyRSA(2048, L"Certified", Sign, nullptr);
    ASSERT_NE(key, nullptr);
    TestSupport::MakeRoot(dir_, "root", "Provider Test Root");
    const std::string rootPem = [&] {
        TestSupport::Bytes bytes = TestSupport::ReadFileBytes(dir_ / "root.crt");
        return std::string(bytes.begin(), bytes.end());
    }();
    TestSupport::WriteText(dir_ / "key.pem", PublicPem(*key));
    TestSupport::IssueForKey(dir_, "key.pem", "root", "/CN=Certified user");
    ASSERT_TRUE(TestSupport::OpenSsl(dir_, {"x509", "-inform", "DER", "-in", "issued.der", "-out", "issued.crt"}));
    const TestSupport::Bytes issued = TestSupport::ReadFileBytes(dir_ / "issued.crt");

    std::unique_ptr<ICertStore> store = provider_->GetUserCertStore();
    store->ImportCertificate(std::string(issued.begin(), issued.end()).c_str(), {ICertStore::Text(rootPem)}, false);

    ASSERT_EQ(provider_->GetAllCerts(2).size(), 1u) << "the missing root came first";
    ProviderPkcs11::CertList users = provider_->GetAllCerts(1);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(provider_->GetAllCerts(0).size(), 2u);
    EXPECT_TRUE(provider_->GetAllCerts(3).empty()) << "the user certificate has its key";
    EXPECT_TRUE(provider_->GetAllCerts(7).empty());
    std::unique_ptr<IPrivateKey> certKey = users[0]->GetPrivateKey();
    ASSERT_NE(certKey, nullptr) << "imported with the key's CKA_ID";
    EXPECT_EQ(certKey->GetName(), L"Certified");
    EXPECT_TRUE(key->HasCert());
    const std::string listed = Objects("Token A", "cert");
    EXPECT_NE(listed.find("ID:         " + Utils::WideChar2String(key->GetKeyID().c_str(), "UTF-8")),
              std::string::npos)
        << listed;

    // A second import finds it there and writes nothing.
    key->ImportCertificate(users[0]->Export());
    EXPECT_EQ(provider_->GetAllCerts(1).size(), 1u);

    // A partner's certificate has no key here: selector 3 and the partner
    // list show it, and only it.
    TestSupport::MakeRoot(dir_, "partner", "Partner");
    const TestSupport::Bytes partner = TestSupport::ReadFileBytes(dir_ / "partner.crt");
    try {
        provider_->ImportPartnerCertificate(ICertStore::Text(std::string(partner.begin(), partner.end())));
    } catch (const qelstd::QelException& e) {
        FAIL() << Utils::WideChar2String(e.ToString().c_str(), "UTF-8");
    }
    ASSERT_EQ(provider_->GetAllCerts(3).size(), 1u);
    ASSERT_EQ(provider_->GetPartnerCertificates().size(), 1u);
    EXPECT_EQ(provider_->GetPartnerCertificates()[0]->GetParsedCertificate().GetSubjectString(0), L"CN=Partner");
    provider_->DeletePartnerCertificate(ICertStore::Text(std::string(partner.begin(), partner.end())));
    EXPECT_TRUE(provider_->GetAllCerts(3).empty());

    key->DeleteCorrespondingCert();
    EXPECT_TRUE(provider_->GetAllCerts(1).empty());
    provider_->DeleteRootCertificate(ICertStore::Text(rootPem));
    EXPECT_TRUE(provider_->GetAllCerts(2).empty());
}

// Requests signed by token keys: PKCS#1 and PSS with an RSA key, ECDSA with
// an EC key; openssl verifies each with the public key in the request. Token
// keys are of the PKCS#11 type and leave no "REQUEST" placeholder (there is
// no such store here to write to).
TEST_F(Pkcs11ProviderTest, TokenKeysSignRequestsOpensslVerifies)
{
    Use("Token A");
    std::shared_ptr<IPrivateKey> rsa = provider_->GenerateKeyRSA(2048, L"Request RSA", Sign, nullptr);
    std::shared_ptr<IPrivateKey> ec =
        provider_->GenerateKeyECC("1.2.840.10045.3.1.7", L"Request EC", Sign, nullptr);
    ASSERT_TRUE(rsa && ec);
    EXPECT_EQ(rsa->GetProviderType(), IProvider::Pkcs11);
    EXPECT_EQ(ec->GetProviderType(), IProvider::Pkcs11);
    const struct {
        std::shared_ptr<IPrivateKey> key;
        int padding;
        const char* algorithm;
    } rows[] = {{rsa, 1, "sha256WithRSAEncryption"}, {rsa, 6, "rsassaPss"}, {ec, -1, "ecdsa-with-SHA256"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.algorithm);
        RequestPkcs10 request;
        request.AddSubjectAttribute("2.5.4.3", "Token request", V_ASN1_UTF8STRING);
        request.SetKeyUsage(0x80, true);
        RequestPkcs10::String skid;
        RequestPkcs10::Bytes der;
        try {
            der = request.Create(row.key, "SHA256", skid, row.padding);
        } catch (const qelstd::QelException& e) {
            FAIL() << Utils::WideChar2String(e.ToString().c_str(), "UTF-8");
        }
        EXPECT_EQ(skid.size(), 40u);
        TestSupport::WriteFile(dir_ / "request.der", TestSupport::Bytes(der.begin(), der.end()));
        ASSERT_TRUE(TestSupport::OpenSsl(dir_, {"req", "-inform", "DER", "-in", "request.der", "-noout", "-verify",
                                                "-text", "-out", "request.txt"}));
        const TestSupport::Bytes text = TestSupport::ReadFileBytes(dir_ / "request.txt");
        EXPECT_NE(std::string(text.begin(), text.end()).find(std::string("Signature Algorithm: ") + row.algorithm),
                  std::string::npos);
    }
    rsa->DeleteKey();
    ec->DeleteKey();
}

// An RSA key goes to the token without CKA_MODULUS_BITS, which PKCS#11
// leaves to the token and softhsm2 refuses in a creation template.
TEST_F(Pkcs11ProviderTest, ImportedRsaKeySignsWhatOpensslVerifies)
{
    ASSERT_TRUE(TestSupport::OpenSsl(dir_, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                                            "-out", "rsa.pem"}));
    ASSERT_TRUE(TestSupport::OpenSsl(dir_, {"pkey", "-in", "rsa.pem", "-pubout", "-out", "rsa.pub"}));
    const TestSupport::Bytes pem = TestSupport::ReadFileBytes(dir_ / "rsa.pem");
    const TestSupport::Bytes pub = TestSupport::ReadFileBytes(dir_ / "rsa.pub");
    Use("Token B");
    std::shared_ptr<IPrivateKey> key;
    try {
        key = provider_->ImportKey(IProvider::Text(std::string(pem.begin(), pem.end())), L"ImportedRsa", Sign);
    } catch (const qelstd::QelException& e) {
        FAIL() << Utils::WideChar2String(e.ToString().c_str(), "UTF-8");
    }
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(PublicPem(*key), std::string(pub.begin(), pub.end()));
    EXPECT_EQ(key->GetKeySize(), 2048) << "the token's own CKA_MODULUS_BITS";
    const std::string text = "imported RSA";
    Bytes signature;
    key->SignData("SHA256", 1, Sha256(text), signature);
    EXPECT_TRUE(Verifies(*key, {}, TestSupport::Bytes(signature.begin(), signature.end()), text));
    key->SignData("sha256", 6, Sha256(text), signature);
    EXPECT_TRUE(Verifies(*key, {"-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt", "rsa_pss_saltlen:digest"},
                         TestSupport::Bytes(signature.begin(), signature.end()), text));
    key->DeleteKey();
}

TEST_F(Pkcs11ProviderTest, ImportedKeysReadBackAsTheyWere)
{
    ASSERT_TRUE(TestSupport::OpenSsl(dir_, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                                            "-out", "ec.pem"}));
    ASSERT_TRUE(TestSupport::OpenSsl(dir_, {"pkey", "-in", "ec.pem", "-pubout", "-out", "ec.pub"}));
    const TestSupport::Bytes pem = TestSupport::ReadFileBytes(dir_ / "ec.pem");
    const TestSupport::Bytes pub = TestSupport::ReadFileBytes(dir_ / "ec.pub");
    Use("Token B");
    std::shared_ptr<IPrivateKey> key;
    try {
        key = provider_->ImportKey(IProvider::Text(std::string(pem.begin(), pem.end())), L"Imported", Sign);
    } catch (const qelstd::QelException& e) {
        FAIL() << Utils::WideChar2String(e.ToString().c_str(), "UTF-8");
    }
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(PublicPem(*key), std::string(pub.begin(), pub.end())) << "the point as it was";
    EXPECT_EQ(pin_.shown, 1) << "the private object needs the user";
    Bytes signature;
    key->SignData("", -1, Sha256("imported"), signature);
    EXPECT_TRUE(Verifies(*key, {}, EcdsaDer(signature), "imported"));

    // The same key as DER, under a second name.
    ASSERT_TRUE(TestSupport::OpenSsl(dir_, {"pkey", "-in", "ec.pem", "-outform", "DER", "-out", "ec.der"}));
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(dir_ / "ec.der");
    std::shared_ptr<IPrivateKey> again = provider_->ImportKey(Bytes(der.begin(), der.end()), L"AsDer", SignDecrypt);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetKeySpec(), static_cast<uint32_t>(SignDecrypt));
    EXPECT_EQ(PublicPem(*again), std::string(pub.begin(), pub.end()));

    // Nothing else is a key to import.
    EXPECT_EQ(provider_->ImportKey(IProvider::Text("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
                                   L"Bad", Sign),
              nullptr);
    EXPECT_EQ(provider_->ImportKey(Bytes{0x30, 0x00}, L"Bad", Sign), nullptr);
}
