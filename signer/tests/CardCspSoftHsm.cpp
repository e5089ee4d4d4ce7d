// Provider selection over the card CSPs of a softhsm2 token: the keys of
// both key specs, one record per key, the exchange key only where the
// provider has no separate signature key, and a token with keys but no
// certificate.
#include <gtest/gtest.h>

#include "platform/CertContext.h"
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
    }
    static void TearDownTestSuite() {
        SoftHsm::Remove();
        delete dir;
    }

    void SetUp() override {
        setenv("XDG_DATA_HOME", (m_sandbox.Dir() / "data").c_str(), 1);
        qelwin::HKEY key = nullptr;
        ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE,
                                          "SOFTWARE\\Qel\\Key Storage\\Microsoft Smart Card Key Storage Provider",
                                          0, nullptr, 0, qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        const std::string path = SoftHsm::kModule;
        ASSERT_EQ(qelwin::RegSetValueExA(key, "Pkcs11Module", 0, qelwin::REG_SZ,
                                         reinterpret_cast<const qelwin::BYTE*>(path.c_str()),
                                         static_cast<qelwin::DWORD>(path.size() + 1)),
                  0);
        qelwin::RegCloseKey(key);
    }

    // A certificate for the token key of that id, written by pkcs11-tool.
    static TestSupport::Bytes WriteCertificate(const std::string& id, const std::string& label) {
        EXPECT_TRUE(TestSupport::OpenSsl(*dir, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout",
                                                id + ".key", "-subj", "/CN=" + label, "-days", "30", "-outform",
                                                "DER", "-out", id + ".der"}));
        EXPECT_EQ(Pkcs11Tool({"--write-object", *dir / (id + ".der"), "--type", "cert", "--id", id, "--label",
                              label}),
                  0);
        return TestSupport::ReadFileBytes(*dir / (id + ".der"));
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

} // namespace
