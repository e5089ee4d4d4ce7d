// An enrolment on a softhsm2 token through the library's PKCS#11 provider
// ("CreateKey", "CreateRequest", the certificate of a test authority through
// "InstallCert") and the import of a key onto the same token, logged in with
// the token's PIN, leave neither the PIN (its ASCII bytes, UTF-16 and UTF-32
// characters) nor a secret number of the imported key in memory given back,
// up to QelPKI2_Uninitialize. The process used OpenSSL before the library
// started, as a script host does. A program of its own: its free() and
// operator delete search every block given back.
#include "JsonHost.h"
#include "SoftHsmProvider.h"
#include "PublicKeyPem.h"

#include "pki2/GlobalOpts.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderManager.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/Utils.h"

#include <library/CryptLibrary.h>
#include <testsupport/FreedMemoryWatch.h>
#include <testsupport/SecretForms.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>
#include <testsupport/TestCertificates.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <string>

using namespace QelPKI2Lib;
using TestSupport::FreedMemoryWatch;

namespace {

constexpr char kPin[] = "907531";
constexpr char kToken[] = "Enrolment Wipe";

// OpenSSL is at work before the library: its allocator is taken.
const bool kOpenSslUsedFirst = [] {
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> number(BN_new(), BN_free);
    return number != nullptr;
}();

// The token's PIN, as the certificate manager's PIN dialog hands it over:
// a text of its own each time, which the library must wipe.
class TokenPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override
    {
        ++m_shown;
        return true;
    }
    std::wstring GetPIN() override { return std::wstring(kPin, kPin + sizeof kPin - 1); }
    std::wstring GetNewPIN() override { return std::wstring(); }
    int m_shown = 0;
};

TEST(Pkcs11EnrolmentFreedMemory, EnrolmentAndImportLeaveNoPinOrSecretBehind)
{
    ASSERT_TRUE(kOpenSslUsedFirst);
    TestSupport::TempDir dir;
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    SoftHsm::InitToken(kToken);
    const std::string changed = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                             " --token-label '" + kToken + "' --login --pin 1234 --change-pin --new-pin " +
                                             kPin + " 2>&1; echo rc=$?");
    ASSERT_NE(changed.find("rc=0"), std::string::npos) << changed;
    ASSERT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "imported"));
    TestSupport::MakeRoot(dir, "root", "Enrolment Wipe Root");
    const std::string importedPem = TestSupport::ReadText(dir / "imported.pem");
    // The host's own copy lives on past the watch.
    const IProvider::Text importedText(importedPem.c_str());
    TestSupport::Forms forms = TestSupport::SecretForms(dir, "imported.pem");
    ASSERT_FALSE(forms.empty());
    for (std::vector<uint8_t>& form : TestSupport::PinForms(kPin))
        forms.push_back(std::move(form));

    // The library's start of OpenSSL (QelPKI2_Initialize would need a
    // display first): too late for its wiping allocator.
    ASSERT_TRUE(QelCrypt2Lib::InitializeLibrary(0));
    TokenPin pin;
    IProvider::WString reader;
    const std::shared_ptr<IProvider> provider = PKI2Test::SoftHsmProvider(L"Enrolment Wipe", pin, reader);
    ASSERT_TRUE(provider);
    Json::Value in;
    in["ProviderName"] = Utils::WideChar2String(provider->GetProviderName().c_str(), "UTF-8");
    in["ReaderName"] = Utils::WideChar2String(reader.c_str(), "UTF-8");

    int left = 0;
    JsonAnswer made{}, requested{}, installed{};
    bool importedKey = false;
    {
        FreedMemoryWatch watch(std::move(forms));
        Json::Value key = in;
        key["ContainerName"] = "Enrolled";
        key["KeyGenAlgorithm"] = "RSA";
        key["KeyGenFlag"] = 1;
        key["RSAKeyLength"] = 2048;
        made = CallJson("CreateKey", key);
        Json::Value request = in;
        request["ContainerName"] = "Enrolled";
        request["KeySpec"] = 1;
        request["SignatureAlgorithmOID"] = "1.2.840.113549.1.1.11";
        request["Subject"] = Js(R"([{"OID": "CN", "Data": "Enrolment Wipe", "DataType": 12}])");
        requested = CallJson("CreateRequest", request);
        if (requested.result == 0) {
            TestSupport::WriteText(dir / "enrolled.csr", requested.reply["PKCS10PEM"].asString());
            TestSupport::OpenSsl(dir, {"x509", "-req", "-in", "enrolled.csr", "-CA", "root.crt", "-CAkey", "root.pem",
                                       "-set_serial", "21", "-days", "3", "-out", "enrolled.pem"});
            Json::Value cert = in;
            cert["X509PEM"] = ReadText(dir / "enrolled.pem");
            installed = CallJson("InstallCert", cert);
        }
        importedKey = provider->ImportKey(importedText, L"Imported", Sign) != nullptr;
        EXPECT_EQ(QelPKI2_Uninitialize(), 0);
        left = watch.LeftBehind();
    }
    ASSERT_EQ(made.result, 0) << made.error;
    ASSERT_EQ(requested.result, 0) << requested.error;
    EXPECT_EQ(installed.result, 0) << installed.error;
    EXPECT_TRUE(importedKey);
    EXPECT_GE(pin.m_shown, 1);
    EXPECT_EQ(left, 0) << "blocks given back with the PIN or a secret number of the imported key in them";

    // What was made is on the token.
    const std::string listed = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                            " --token-label '" + kToken + "' --login --pin " + kPin +
                                            " --list-objects 2>&1");
    EXPECT_NE(listed.find("label:      Enrolled\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("label:      Imported\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Certificate Object"), std::string::npos) << listed;
    SoftHsm::Remove();
}

} // namespace
