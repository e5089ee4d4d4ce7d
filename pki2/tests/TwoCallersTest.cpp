// Two threads of one host drive QelPKI2_ProcessJSON on one softhsm2 token
// at once: one enrols ("CreateKey", then "CreateRequest" for the new key),
// the other signs ("CreateSign" with a certified key). The library takes
// one caller at a time and the module locks for itself: every answer is a
// success, and afterwards the token lists every object it was given.
//
// Two hundred rounds a thread: each round rewrites softhsm2's token files,
// which the test support keeps on a memory file system (/dev/shm), so the
// rounds take seconds; without the library's lock and the module's own
// locking the first rounds already fail (signatures refused, a crash in
// softhsm2).
#include "JsonHost.h"
#include "SoftHsmProvider.h"
#include "PublicKeyPem.h"

#include "pki2/GlobalOpts.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderManager.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/Utils.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>
#include <testsupport/TestCertificates.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace QelPKI2Lib;

namespace {

constexpr int kRounds = 200;
constexpr char kToken[] = "Two Callers";

class UserPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

size_t Count(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

TEST(TwoCallers, EnrolAndSignOnOneTokenAtOnce)
{
    TestSupport::TempDir dir;
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    SoftHsm::InitToken(kToken);
    static UserPin pin;
    IProvider::WString reader;
    const std::shared_ptr<IProvider> provider = PKI2Test::SoftHsmProvider(L"Two Callers", pin, reader);
    ASSERT_TRUE(provider);

    // The signer: a key on the token with a certificate beside it.
    std::shared_ptr<IPrivateKey> signer = provider->GenerateKeyECC("1.2.840.10045.3.1.7", L"Signer", Sign, nullptr);
    ASSERT_TRUE(signer);
    TestSupport::MakeRoot(dir, "root", "Two Callers Root");
    TestSupport::WriteText(dir / "signer.pub", PublicPem(*signer));
    const TestSupport::Bytes der = TestSupport::IssueForKey(dir, "signer.pub", "root", "/CN=Two Callers Signer");
    signer->ImportCertificate(IPrivateKey::Bytes(der.begin(), der.end()));
    ASSERT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "issued.der", "-out", "signer.pem"}));
    const TestSupport::Bytes pem = TestSupport::ReadFileBytes(dir / "signer.pem");

    const std::string providerName = Utils::WideChar2String(provider->GetProviderName().c_str(), "UTF-8");
    const std::string readerName = Utils::WideChar2String(reader.c_str(), "UTF-8");
    auto in = [&] {
        Json::Value value;
        value["ProviderName"] = providerName;
        value["ReaderName"] = readerName;
        return value;
    };
    std::vector<std::string> enrolFailures;
    std::vector<std::string> signFailures;
    std::thread enrolling([&] {
        for (int round = 0; round < kRounds; ++round) {
            const std::string container = "Enrolled " + std::to_string(round);
            Json::Value key = in();
            key["ContainerName"] = container;
            key["KeyGenAlgorithm"] = "ECC";
            key["KeyGenFlag"] = 1;
            key["ECCCurveOID"] = "1.2.840.10045.3.1.7";
            const JsonAnswer made = CallJson("CreateKey", key);
            if (made.result != 0) {
                enrolFailures.push_back("CreateKey " + container);
                continue;
            }
            Json::Value request = in();
            request["ContainerName"] = container;
            request["KeySpec"] = 1;
            request["SignatureAlgorithmOID"] = "2.16.840.1.101.3.4.2.1";
            request["Subject"] = Js(R"([{"OID": "CN", "Data": "Two Callers", "DataType": 12}])");
            const JsonAnswer requested = CallJson("CreateRequest", request);
            if (requested.result != 0 || requested.reply["PKCS10PEM"].asString().empty())
                enrolFailures.push_back("CreateRequest " + container);
        }
    });
    std::thread signing([&] {
        for (int round = 0; round < kRounds; ++round) {
            Json::Value sign = in();
            sign["X509PEM"] = std::string(pem.begin(), pem.end());
            sign["Data"] = "Signed by the second caller " + std::to_string(round);
            const JsonAnswer signature = CallJson("CreateSign", sign);
            if (signature.result != 0 || signature.reply["CmsSignature"].asString().empty())
                signFailures.push_back("CreateSign " + std::to_string(round));
        }
    });
    enrolling.join();
    signing.join();
    EXPECT_TRUE(enrolFailures.empty()) << enrolFailures.size() << " failed, the first: " << enrolFailures.front();
    EXPECT_TRUE(signFailures.empty()) << signFailures.size() << " failed, the first: " << signFailures.front();

    // The token holds the signer, its certificate and every enrolled key.
    const std::string listed =
        SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label '" + kToken +
                     "' --login --pin 1234 --list-objects 2>&1; echo rc=$?");
    EXPECT_NE(listed.find("rc=0"), std::string::npos) << listed;
    EXPECT_EQ(Count(listed, "Private Key Object; EC"), static_cast<size_t>(kRounds + 1)) << listed;
    EXPECT_EQ(Count(listed, "Public Key Object; EC"), static_cast<size_t>(kRounds + 1)) << listed;
    EXPECT_EQ(Count(listed, "Certificate Object"), 1u) << listed;
    for (int round = 0; round < kRounds; ++round)
        EXPECT_NE(listed.find("label:      Enrolled " + std::to_string(round) + "\n"), std::string::npos) << round;
    SoftHsm::Remove();
}

} // namespace
