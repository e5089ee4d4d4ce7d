// Deletion of the certificates of the maker's provider's containers on a
// softhsm2 token: every container, a prefix of a name, through the current
// provider and through a separate one.
#include <gtest/gtest.h>

#include "testsupport/CardKeyStorage.h"
#include "RegistrySandbox.h"
#include "SavedEnvironment.h"
#include "platform/CardPinPrompt.h"
#include "platform/Registry.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"
#include "testsupport/Spawn.h"

namespace {

constexpr char kKelvra[] = "Qel Kelvra CSP v1.0";

// Runs pkcs11-tool, logged in on the test token, with the caller's arguments after the fixed ones.
// The result is the exit status, 0 for success. The token label must be the one given to
// InitToken.
int Pkcs11Tool(std::vector<std::string> arguments) {
    std::vector<std::string> command = {"pkcs11-tool", "--module", SoftHsm::kModule, "--token-label",
                                        "delete card", "--login",  "--pin",          SoftHsm::kPin};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return TestSupport::WaitExitStatus(TestSupport::Spawn(command));
}

// Asks the token itself, not the engine, so a test can see what is really left. No login is
// needed, as certificates are listed without one. The command goes through a shell, hence the
// quotes around the label.
std::string ListedCertificates() {
    return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                        " --token-label 'delete card' --list-objects --type cert 2>/dev/null");
}

// The token, its three key pairs and the issuer key are made once for the suite. The certificates
// are written before each test, because the tests delete them.
class DeleteCerts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TestSupport::TempDir;
        SoftHsm::InitToken("delete card");
        // Key and certificate share an id, "01" to "03", and a label, "key 01" to "key 03".
        for (const char* id : {"01", "02", "03"})
            ASSERT_EQ(Pkcs11Tool({"--keypairgen", "--key-type", "rsa:1024", "--label", std::string("key ") + id,
                                  "--id", id, "--usage-sign", "--usage-decrypt"}),
                      0);
        ASSERT_TRUE(TestSupport::GenerateKey(*dir, "rsa2048", "issuer"));
    }
    static void TearDownTestSuite() {
        SoftHsm::Remove();
        delete dir;
    }
    void SetUp() override {
        setenv("XDG_DATA_HOME", (sandbox_.Dir() / "data").c_str(), 1);
        const std::string path = SoftHsm::kModule;
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(path));
        // Answers the PIN question in place of a user; true means that a PIN was entered.
        qelwin::SetCardPinPrompt([](const std::string&, std::string& pin) {
            pin = SoftHsm::kPin;
            return true;
        });
        TResource::GetInstance()->SetLanguage(2);
        // Created last, after the data folder, the card module and the PIN prompt are set.
        engine_ = std::make_unique<TSigner>();
        for (const char* id : {"01", "02", "03"})
            WriteCertificate(id);
    }
    // Clears what a test left, so that the next SetUp does not add a second certificate for the
    // same id. The exit status is ignored, since the certificate may already be gone.
    void TearDown() override {
        for (const char* id : {"01", "02", "03"})
            Pkcs11Tool({"--delete-object", "--type", "cert", "--id", id});
        qelwin::SetCardPinPrompt(nullptr);
    }

    // A certificate of the token key of that id, written beside it.
    static void WriteCertificate(const std::string& id) {
        // The private key stays on the token, so it cannot sign a certificate request through
        // openssl here. The public key is read out, and the issuer key signs a certificate around
        // it.
        ASSERT_EQ(Pkcs11Tool({"--read-object", "--type", "pubkey", "--id", id, "--output-file",
                              *dir / (id + ".pub.der")}),
                  0);
        // The token gives the public key as DER; it is turned into PEM for the next command.
        ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"pkey", "-pubin", "-inform", "DER", "-in", id + ".pub.der", "-out",
                                                id + ".pub.pem"}));
        // -force_pubkey puts the token's public key into the certificate, while -key names the
        // issuer key that signs it.
        ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"x509", "-new", "-subj", "/CN=key " + id, "-force_pubkey",
                                                id + ".pub.pem", "-key", "issuer.pem", "-days", "30", "-outform",
                                                "DER", "-out", id + ".der"}));
        ASSERT_EQ(Pkcs11Tool({"--write-object", *dir / (id + ".der"), "--type", "cert", "--id", id, "--label",
                              "key " + id}),
                  0);
    }

    static TestSupport::TempDir* dir;
    SavedEnvironment environment_{{"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QEL_PROGRAMDATA"}};
    RegistrySandbox sandbox_;
    // Declared last, so the engine is destroyed before the sandbox and the saved environment.
    std::unique_ptr<TSigner> engine_;
};

TestSupport::TempDir* DeleteCerts::dir = nullptr;

TEST_F(DeleteCerts, EveryContainerOfTheCurrentProvider) {
    ASSERT_TRUE(engine_->SetCurrentCSP(kKelvra)) << engine_->GetLastErrorNumber();
    ASSERT_EQ(engine_->CryptoApi().GetProviderCertificates().size(), 3u);
    uint32_t count = 0;
    // "*" stands for all containers, and count receives the number of certificates deleted.
    ASSERT_TRUE(engine_->DeleteCerts(kKelvra, "*", count)) << engine_->GetLastErrorNumber();
    EXPECT_EQ(count, 3u);
    // Both views must agree: the engine's own list is empty, and the token no longer shows a
    // certificate.
    EXPECT_TRUE(engine_->CryptoApi().GetProviderCertificates().empty());
    EXPECT_EQ(ListedCertificates().find("Certificate Object"), std::string::npos) << ListedCertificates();
}

TEST_F(DeleteCerts, PrefixThroughASeparateProvider) {
    const std::string current = engine_->CryptoApi().GetCurrentProvider().GetName();
    // The test needs another provider to be current; otherwise it would repeat the case above.
    ASSERT_NE(current, kKelvra);
    // Starts at 9 so that the 0 below proves that count is written even when nothing matches.
    uint32_t count = 9;
    // A text inside a name only clears nothing.
    ASSERT_TRUE(engine_->DeleteCerts(kKelvra, "ey 0", count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(engine_->DeleteCerts(kKelvra, "key 02", count));
    EXPECT_EQ(count, 1u);
    const std::string listed = ListedCertificates();
    // The run of spaces is part of pkcs11-tool's listing and must match it exactly.
    EXPECT_NE(listed.find("label:      key 01"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("label:      key 02"), std::string::npos) << listed;
    EXPECT_NE(listed.find("label:      key 03"), std::string::npos) << listed;
    // Working through a separate provider must not change the current one.
    EXPECT_EQ(engine_->CryptoApi().GetCurrentProvider().GetName(), current);
}

} // namespace
