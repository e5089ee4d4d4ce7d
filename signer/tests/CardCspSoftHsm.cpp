// Provider selection over the card CSPs of a softhsm2 token: the keys of
// both key specs, one record per key, the exchange key only where the
// provider has no separate signature key, and a token with keys but no
// certificate.
#include <gtest/gtest.h>

#include "testsupport/CardKeyStorage.h"
#include "platform/CardPinPrompt.h"
#include "platform/CertContext.h"
#include "platform/CertStore.h"
#include "platform/CryptoApiStore.h"
#include "platform/Registry.h"
#include "RegistrySandbox.h"
#include "SavedEnvironment.h"
#include "signer/cryptoapi/TCSPManager.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"
#include "testsupport/Spawn.h"

namespace {

int Pkcs11Tool(std::vector<std::string> arguments) {
    std::vector<std::string> command = {"pkcs11-tool", "--module",  SoftHsm::kModule, "--token-label",
                                        "signer card", "--login",   "--pin",          SoftHsm::kPin};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return TestSupport::WaitExitStatus(TestSupport::Spawn(command));
}

class SignerCardCsp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TestSupport::TempDir;
        SoftHsm::InitToken("signer card");
        ASSERT_EQ(Pkcs11Tool({"--keypairgen", "--key-type", "rsa:1024", "--label", "both key", "--id", "01",
                              "--usage-sign", "--usage-decrypt"}),
                  0);
        ASSERT_EQ(Pkcs11Tool({"--keypairgen", "--key-type", "rsa:1024", "--label", "sign key", "--id", "02",
                              "--usage-sign"}),
                  0);
        SoftHsm::OnlyVerifies("sign key");
        ASSERT_TRUE(TestSupport::GenerateKey(*dir, "rsa2048", "issuer"));
    }
    static void TearDownTestSuite() {
        SoftHsm::Remove();
        delete dir;
    }

    void SetUp() override {
        setenv("XDG_DATA_HOME", (m_sandbox.Dir() / "data").c_str(), 1);
        const std::string path = SoftHsm::kModule;
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(path));
    }

    // A certificate of the token key of that id, issued by a key of our own.
    static TestSupport::Bytes CertificateOf(const std::string& id, const std::string& label) {
        EXPECT_EQ(Pkcs11Tool({"--read-object", "--type", "pubkey", "--id", id, "--output-file",
                              *dir / (id + ".pub.der")}),
                  0);
        EXPECT_TRUE(TestSupport::OpenSsl(*dir, {"pkey", "-pubin", "-inform", "DER", "-in", id + ".pub.der", "-out",
                                                id + ".pub.pem"}));
        EXPECT_TRUE(TestSupport::OpenSsl(*dir, {"x509", "-new", "-subj", "/CN=" + label, "-force_pubkey",
                                                id + ".pub.pem", "-key", "issuer.pem", "-days", "30", "-outform",
                                                "DER", "-out", id + ".der"}));
        return TestSupport::ReadFileBytes(*dir / (id + ".der"));
    }
    // The same, written to the token by pkcs11-tool.
    static TestSupport::Bytes WriteCertificate(const std::string& id, const std::string& label) {
        const TestSupport::Bytes der = CertificateOf(id, label);
        EXPECT_EQ(Pkcs11Tool({"--write-object", *dir / (id + ".der"), "--type", "cert", "--id", id, "--label",
                              label}),
                  0);
        return der;
    }
    // The provider's record of the exchange key "both key", as the engine tries
    // such records before the personal store.
    TCertInfo BothKeyRecord(const TestSupport::Bytes& der) {
        TCertInfo record;
        EXPECT_TRUE(m_manager.RecordFromEncoded(der, record));
        record.key.providerName = "TarnelCSP";
        record.key.containerName = "both key";
        record.key.keySpec = qelwin::AT_KEYEXCHANGE;
        return record;
    }

    static TestSupport::TempDir* dir;
    SavedEnvironment m_environment{{"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QEL_PROGRAMDATA"}};
    RegistrySandbox m_sandbox;
    TCSPManager m_manager;
};

TestSupport::TempDir* SignerCardCsp::dir = nullptr;

TEST_F(SignerCardCsp, KeysOfBothSpecsThenTheirCertificates) {
    // Keys without certificates: 5004 and the type-1 default current; the
    // keys are listed, one per key with its spec.
    EXPECT_EQ(m_manager.SelectProvider("TarnelCSP", "", true), 5004);
    std::string fallback;
    ASSERT_TRUE(TCryptoapi::GetDefaultProvider(1, fallback));
    EXPECT_EQ(m_manager.GetCurrentProvider(), TCryptProvider(fallback, 1));
    std::vector<TCertInfo> certificates, keys;
    EXPECT_EQ(m_manager.EnumCertsAndKeys("TarnelCSP", certificates, keys), 0);
    EXPECT_TRUE(certificates.empty());
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key.containerName, "both key");
    EXPECT_EQ(keys[0].key.keySpec, qelwin::AT_KEYEXCHANGE);
    EXPECT_EQ(keys[1].key.containerName, "sign key");
    EXPECT_EQ(keys[1].key.keySpec, qelwin::AT_SIGNATURE);

    const TestSupport::Bytes exchange = WriteCertificate("01", "both key");
    const TestSupport::Bytes signature = WriteCertificate("02", "sign key");
    ASSERT_EQ(m_manager.SelectProvider("TarnelCSP", "", true), 0);
    EXPECT_EQ(m_manager.GetCurrentProvider(), TCryptProvider("TarnelCSP", 1));
    const std::vector<TCertInfo>& found = m_manager.GetProviderCertificates();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].der, exchange);
    EXPECT_EQ(found[0].key.keySpec, qelwin::AT_KEYEXCHANGE);
    EXPECT_EQ(found[1].der, signature);
    EXPECT_EQ(found[1].key.keySpec, qelwin::AT_SIGNATURE);
    EXPECT_TRUE(m_manager.GetProviderKeysWithoutCertificate().empty());

    // A provider without a separate signature key reads the exchange key only.
    ASSERT_EQ(m_manager.SelectProvider("Qel Kelvra CSP v1.0", "", true), 0);
    ASSERT_EQ(m_manager.GetProviderCertificates().size(), 1u);
    EXPECT_EQ(m_manager.GetProviderCertificates()[0].der, exchange);
    EXPECT_EQ(m_manager.GetProviderCertificates()[0].key.providerName, "Qel Kelvra CSP v1.0");
}

TEST_F(SignerCardCsp, CardKeyDeciphersWithThePinOfTheHostsPrompt) {
    const TestSupport::Bytes der = CertificateOf("01", "both key");
    auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
    ASSERT_TRUE(my);
    auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
    ASSERT_TRUE(context);
    context->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"both key", L"TarnelCSP", 1, 0, qelwin::AT_KEYEXCHANGE});
    ASSERT_TRUE(my->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
    const TestSupport::Bytes content = {'c', 'a', 'r', 'd'};
    TestSupport::WriteFile(*dir / "content.txt", content);
    ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"cms", "-encrypt", "-binary", "-des3", "-in", "content.txt", "-outform",
                                            "DER", "-out", "for-card.p7m", "01.der"}));
    const TestSupport::Bytes message = TestSupport::ReadFileBytes(*dir / "for-card.p7m");
    const TCertInfo record = BothKeyRecord(der);
    struct Case {
        const char* label;
        bool answers;
        std::string pin;
        int code;
    };
    const Case cases[] = {{"cancelled", false, "", 12}, {"wrong PIN", true, "9999", 3102},
                          {"PIN given", true, SoftHsm::kPin, 0}};
    for (const bool personal : {true, false}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.label) + (personal ? " (MY)" : " (records)");
            std::vector<std::string> asked;
            qelwin::SetCardPinPrompt([&](const std::string& container, std::string& pin) {
                asked.push_back(container);
                pin = c.pin;
                return c.answers;
            });
            std::vector<uint8_t> out;
            EXPECT_EQ(personal ? m_manager.DecryptWithPersonalStore(message, out)
                               : m_manager.DecryptWithCertificates({record}, message, out),
                      c.code)
                << label;
            // One decryption, one PIN: the size query before the content asks none.
            EXPECT_EQ(asked, std::vector<std::string>(1, "both key")) << label;
            EXPECT_EQ(out, c.code == 0 ? content : TestSupport::Bytes()) << label;
        }
    }
    qelwin::SetCardPinPrompt(nullptr);
}

// A key transport the card refuses leaves OpenSSL a random content key; with
// a cipher that has no padding any key "decrypts" the content.
TEST_F(SignerCardCsp, ARefusedCardKeyGivesNoContentWhateverTheContentDecryptsTo) {
    const TestSupport::Bytes der = CertificateOf("01", "both key");
    TestSupport::WriteFile(*dir / "content.txt", TestSupport::Bytes{'c', 'a', 'r', 'd'});
    ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"cms", "-encrypt", "-binary", "-aes-128-ofb", "-in", "content.txt",
                                            "-outform", "DER", "-out", "unpadded.p7m", "01.der"}));
    const TestSupport::Bytes message = TestSupport::ReadFileBytes(*dir / "unpadded.p7m");
    const TCertInfo record = BothKeyRecord(der);
    struct Case {
        const char* label;
        bool answers;
        const char* pin;
        int code;
    };
    for (const Case& c : {Case{"cancelled", false, "", 12}, Case{"wrong PIN", true, "9999", 3102}}) {
        qelwin::SetCardPinPrompt([&](const std::string&, std::string& pin) {
            pin = c.pin;
            return c.answers;
        });
        std::vector<uint8_t> out;
        EXPECT_EQ(m_manager.DecryptWithCertificates({record}, message, out), c.code) << c.label;
        EXPECT_TRUE(out.empty()) << c.label;
    }
    qelwin::SetCardPinPrompt(nullptr);
}

TEST_F(SignerCardCsp, CardKeySignsWithThePinOfTheHostsPrompt) {
    const TestSupport::Bytes der = CertificateOf("02", "sign key");
    auto context = qelwin::CertContext::FromDer(qelwin::CertBytes(der.begin(), der.end()));
    ASSERT_TRUE(context);
    context->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"sign key", L"TarnelCSP", 1, 0, qelwin::AT_SIGNATURE});
    auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
    ASSERT_TRUE(my);
    ASSERT_TRUE(my->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
    qelwin::HCERTSTORE store = m_manager.OpenSystemStore(u"MY");
    ASSERT_NE(store, nullptr);
    qelwin::PCCERT_CONTEXT signer = qelwin::CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(signer, nullptr);
    const std::vector<uint8_t> content = {'s', 'i', 'g', 'n', 'e', 'd'};
    std::vector<uint8_t> message;
    bool answers = false;
    qelwin::SetCardPinPrompt([&](const std::string&, std::string& pin) {
        pin = SoftHsm::kPin;
        return answers;
    });
    EXPECT_EQ(m_manager.SignBufferToPKCS7DER(signer, {}, "2.16.840.1.101.3.4.2.1", 0x02, content, message, nullptr), 12);
    answers = true;
    ASSERT_EQ(m_manager.SignBufferToPKCS7DER(signer, {}, "2.16.840.1.101.3.4.2.1", 0x02, content, message, nullptr), 0);
    qelwin::SetCardPinPrompt(nullptr);
    qelwin::CertFreeCertificateContext(signer);
    qelwin::CertCloseStore(store, 0);
    TestSupport::WriteFile(*dir / "signed.p7s", message);
    EXPECT_TRUE(TestSupport::OpenSsl(*dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "signed.p7s",
                                            "-noverify", "-certfile", "02.der", "-out", "verified.txt"}));
    EXPECT_EQ(TestSupport::ReadFileBytes(*dir / "verified.txt"), content);
}

TEST_F(SignerCardCsp, CertificatesImportedIntoTheCardAndCleared) {
    const auto listed = [] {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                            " --token-label 'signer card' --list-objects --type cert 2>/dev/null");
    };
    const TCryptProvider tarnel("TarnelCSP", 1);
    qelwin::SetCardPinPrompt([](const std::string&, std::string& pin) {
        pin = SoftHsm::kPin;
        return true;
    });
    const TestSupport::Bytes der = CertificateOf("01", "both key");
    ASSERT_TRUE(m_manager.ImportCertificate(tarnel, "", "both key", qelwin::AT_KEYEXCHANGE, der));
    EXPECT_NE(listed().find("label:      both key"), std::string::npos) << listed();
    ASSERT_EQ(m_manager.SelectProvider("TarnelCSP", "", true), 0);
    EXPECT_TRUE(m_manager.ClearContainerCertificate("both key", qelwin::AT_KEYEXCHANGE));
    EXPECT_EQ(listed().find("label:      both key"), std::string::npos) << listed();

    ASSERT_TRUE(TestSupport::OpenSsl(*dir, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "ca.key",
                                            "-subj", "/CN=Card CA", "-days", "30", "-outform", "DER", "-out",
                                            "ca.der"}));
    EXPECT_TRUE(m_manager.ImportCaCertificate(tarnel, "", "both key", TestSupport::ReadFileBytes(*dir / "ca.der"),
                                              false, nullptr));
    EXPECT_NE(listed().find("label:      Card CA"), std::string::npos) << listed();
    qelwin::SetCardPinPrompt(nullptr);
}

} // namespace
