// The PKCS#11 provider when things go wrong: a full token (the tests' lying
// module over softhsm2 refuses the public half) keeps no half of a failed
// import, and a key or certificate that outlives its provider answers the
// provider's session error instead of reaching the provider.
#include "PublicKeyPem.h"
#include "pki2/CertificatePkcs11.h"
#include "pki2/ICertStore.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/PrivateKeyPkcs11.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"
#include "testsupport/TestCertificates.h"

#include <certmgr/ModuleList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace QelPKI2Lib;
using Bytes = IPrivateKey::Bytes;

namespace {

constexpr const char* kToken = "Failures Token";

std::wstring TokenText(const std::string& text) { return Utils::MultiByte2WideChar(text, "UTF-8"); }

class FailuresToken : public ::testing::Environment {
public:
    void SetUp() override { SoftHsm::InitToken(kToken); }
};
::testing::Environment* const g_token = ::testing::AddGlobalTestEnvironment(new FailuresToken);

class UserPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

class Pkcs11FailuresTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("QEL_LYING_PKCS11"); }

    std::unique_ptr<ProviderPkcs11> OnToken(const char* module)
    {
        auto provider = std::make_unique<ProviderPkcs11>(modules_, TokenText(module));
        for (std::unique_ptr<CardIdentifier>& card : provider->GetCards(IProvider::WString())) {
            if (static_cast<Pkcs11CardIdentifier&>(*card).GetTokenLabel() == TokenText(kToken)) {
                provider->SetCard(card);
                provider->GetCurrentCard().SetPINDialog(&pin_);
                return provider;
            }
        }
        ADD_FAILURE() << "no token " << kToken;
        return nullptr;
    }
    static std::string Objects()
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label '" +
                            kToken + "' --login --pin 1234 --list-objects 2>&1; echo \"rc=$?\"");
    }
    std::string KeyPem(const char* algorithm)
    {
        const std::string file = std::string(algorithm) + ".pem";
        const std::vector<std::string> options =
            std::string(algorithm) == "EC" ? std::vector<std::string>{"-pkeyopt", "ec_paramgen_curve:P-256"}
                                           : std::vector<std::string>{"-pkeyopt", "rsa_keygen_bits:1024"};
        std::vector<std::string> args = {"genpkey", "-algorithm", algorithm, "-out", file};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_TRUE(TestSupport::OpenSsl(dir_, args));
        const TestSupport::Bytes pem = TestSupport::ReadFileBytes(dir_ / file);
        return std::string(pem.begin(), pem.end());
    }

    QelCertMgrc::ModuleList modules_;
    UserPin pin_;
    TestSupport::TempDir dir_;
};

} // namespace

// The private half is made first; when the token refuses the public half
// the private one is destroyed again, and the error is the full card's.
TEST_F(Pkcs11FailuresTest, FullTokenKeepsNoHalfOfAFailedImport)
{
    std::unique_ptr<ProviderPkcs11> provider = OnToken(QEL_LYING_PKCS11);
    ASSERT_TRUE(provider);
    for (const char* algorithm : {"RSA", "EC"}) {
        SCOPED_TRACE(algorithm);
        const std::string pem = KeyPem(algorithm);
        setenv("QEL_LYING_PKCS11", "public-key-full", 1);
        try {
            provider->ImportKey(IProvider::Text(pem), L"Orphan", Sign);
            ADD_FAILURE() << "the import succeeded on a full token";
        } catch (const QelPKI2Exception& e) {
            EXPECT_EQ(e.GetErrorNumber(), 229);
        }
        unsetenv("QEL_LYING_PKCS11");
        const std::string listed = Objects();
        EXPECT_NE(listed.find("rc=0"), std::string::npos) << listed;
        EXPECT_EQ(listed.find("Orphan"), std::string::npos) << listed;

        // With room again the same import succeeds, and goes away whole.
        std::shared_ptr<IPrivateKey> key = provider->ImportKey(IProvider::Text(pem), L"Orphan", Sign);
        ASSERT_TRUE(key);
        EXPECT_NE(Objects().find("Orphan"), std::string::npos);
        key->DeleteKey();
        EXPECT_EQ(Objects().find("Orphan"), std::string::npos);
    }
}

// A pair the token generated but whose public half cannot be read back is
// removed, both halves.
TEST_F(Pkcs11FailuresTest, GeneratedPairThatCannotBeReadIsRemoved)
{
    std::unique_ptr<ProviderPkcs11> provider = OnToken(QEL_LYING_PKCS11);
    ASSERT_TRUE(provider);
    setenv("QEL_LYING_PKCS11", "generated-unreadable", 1);
    EXPECT_THROW(provider->GenerateKeyECC("1.2.840.10045.3.1.7", L"Unreadable", Sign, nullptr), qelstd::QelException);
    unsetenv("QEL_LYING_PKCS11");
    const std::string listed = Objects();
    EXPECT_NE(listed.find("rc=0"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Unreadable"), std::string::npos) << listed;
}

// Every operation of a key or certificate whose provider is gone answers
// 102 (205 for the certificate deletion the key offers), never a crash.
TEST_F(Pkcs11FailuresTest, KeyAndCertificateOutlivingTheirProviderAnswerTheirError)
{
    std::unique_ptr<ProviderPkcs11> provider = OnToken(SoftHsm::kModule);
    ASSERT_TRUE(provider);
    std::shared_ptr<IPrivateKey> key = provider->GenerateKeyECC("1.2.840.10045.3.1.7", L"Outliving", Sign, nullptr);
    ASSERT_TRUE(key);
    TestSupport::MakeRoot(dir_, "root", "Failures Root");
    TestSupport::WriteText(dir_ / "key.pem", PublicPem(*key));
    const TestSupport::Bytes der = TestSupport::IssueForKey(dir_, "key.pem", "root", "/CN=Outliving");
    key->ImportCertificate(Bytes(der.begin(), der.end()));
    std::unique_ptr<ICertificate> certificate =
        provider->GetCorrespondingCert(static_cast<const PrivateKeyPkcs11*>(key.get()));
    ASSERT_TRUE(certificate);
    provider.reset();

    Bytes signature;
    std::string oid;
    const struct {
        const char* what;
        int error;
        std::function<void()> call;
    } cases[] = {
        {"SignData", 102, [&] { key->SignData("sha256", 1, Bytes(32, 1), signature); }},
        {"GetPrivateEVP_PKEY", 102, [&] { key->GetPrivateEVP_PKEY(); }},
        {"GetCorrespondingCert", 102, [&] { key->GetCorrespondingCert(); }},
        {"DeleteCorrespondingCert", 205, [&] { key->DeleteCorrespondingCert(); }},
        {"ImportCertificate", 102, [&] { key->ImportCertificate(Bytes(der.begin(), der.end())); }},
        {"GetAttributeSmartCardInfo", 102, [&] { key->GetAttributeSmartCardInfo(oid, signature); }},
        {"IsEsignKey", 102, [&] { key->IsEsignKey(); }},
        {"Clone", 102, [&] { key->Clone(); }},
        {"DeleteKey", 102, [&] { key->DeleteKey(); }},
        {"certificate GetPrivateKey", 102, [&] { certificate->GetPrivateKey(); }},
        {"certificate DeleteCertificate", 102, [&] { certificate->DeleteCertificate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "answered without its provider";
        } catch (const QelPKI2Exception& e) {
            EXPECT_EQ(e.GetErrorNumber(), c.error);
        }
    }
    // What the objects hold themselves is still there.
    EXPECT_EQ(key->GetName(), L"Outliving");
    EXPECT_TRUE(certificate->GetProviderName().empty());
    EXPECT_NE(Objects().find("Outliving"), std::string::npos) << "nothing was removed";
}

// A reader whose module claims 2^61 mechanisms is a failing reader to the
// algorithm lists: skipped, and the lists still answer.
TEST_F(Pkcs11FailuresTest, AReaderWithAnEndlessMechanismListIsSkipped)
{
    std::unique_ptr<ProviderPkcs11> provider = OnToken(QEL_LYING_PKCS11);
    ASSERT_TRUE(provider);
    setenv("QEL_LYING_PKCS11", "mechanism-count-huge", 1);
    try {
        EXPECT_TRUE(provider->GetSupportedKeys().empty());
        EXPECT_TRUE(provider->GetSupportedHashAlgorithms().empty());
        provider->GetSupportedSignAlgorithms();
    } catch (...) {
        ADD_FAILURE() << "the lists passed the module's lie on";
    }
    unsetenv("QEL_LYING_PKCS11");
    EXPECT_FALSE(provider->GetSupportedKeys().empty());
}
