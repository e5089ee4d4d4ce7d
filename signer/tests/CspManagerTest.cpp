// The provider table, provider selection over the software providers with
// key containers in a private data folder, and container-name dates.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/CertStore.h"
#include "platform/FileTime.h"
#include "signer/TSigner.h"
#include "signer/cryptoapi/TCSPManager.h"
#include "testsupport/OpenSslCli.h"
#include "SavedEnvironment.h"

namespace {

constexpr char kStrong[] = "Microsoft Strong Cryptographic Provider";

// A fixture that gives each test its own data, configuration and program data folders under m_dir.
// Container fills the key folder with files, and m_manager finds them when a provider is selected,
// so containers must exist before that call.
class SignerCspManager : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("QEL_PROGRAMDATA", (m_dir / "programdata").c_str(), 1);
        // copy_file in Container does not create missing folders, so the key folder has to exist
        // first.
        std::filesystem::create_directories(m_dir / "data/qel-keys");
    }
    // A container with a key, and with its certificate when asked.
    TestSupport::Bytes Container(const std::string& name, bool withCertificate) {
        // The certificate is written as DER in spite of its ".pem" name, while the key file is PEM
        // and unencrypted because of -nodes. EXPECT is used since ASSERT cannot return from a
        // function that has a result.
        EXPECT_TRUE(TestSupport::OpenSsl(m_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                 name + ".key", "-out", name + ".pem", "-subj", "/CN=" + name,
                                                 "-days", "30", "-outform", "DER"}));
        // A container is a file in qel-keys whose name is the container name; its certificate, if
        // there is one, lies beside it with ".cer" added.
        std::filesystem::copy_file(m_dir / (name + ".key"), m_dir / ("data/qel-keys/" + name));
        const TestSupport::Bytes der = TestSupport::ReadFileBytes(m_dir / (name + ".pem"));
        if (withCertificate)
            TestSupport::WriteFile(m_dir / ("data/qel-keys/" + name + ".cer"), der);
        // Returned in both cases, so a test can compare the DER with what the manager reads.
        return der;
    }

    // Constructed before SetUp runs, thus before the three variables are changed.
    SavedEnvironment m_environment{{"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QEL_PROGRAMDATA"}};
    TestSupport::TempDir m_dir;
    // Also constructed before SetUp, so the folders set there reach the calls in the tests, not
    // the constructor. As the last member it is destroyed first, while m_dir still exists.
    TCSPManager m_manager;
};

} // namespace

TEST_F(SignerCspManager, TableCapabilitiesAndListing) {
    ASSERT_EQ(m_manager.GetCspTable().size(), 9u);
    EXPECT_EQ(m_manager.GetCspTable()[2].name, "TarnelCSP");
    TCspEntry entry;
    // Table names are found without regard to case, and the row gives its capabilities as a bit
    // mask.
    ASSERT_TRUE(m_manager.FindCsp("tarnelcsp", entry));
    EXPECT_EQ(entry.capabilities, 0x3Cu);
    EXPECT_FALSE(m_manager.FindCsp("", entry));
    EXPECT_TRUE(m_manager.HasCapability("Qel Kelvra CSP v1.0", 0x04));
    EXPECT_FALSE(m_manager.HasCapability(kStrong, 0x04));
    EXPECT_TRUE(m_manager.IsCapable("Isabel SC Cryptographic Provider 1", 0x80));
    // A provider missing from the table has no capability, even when the mask asks for any of
    // eight bits.
    EXPECT_FALSE(m_manager.IsCapable("Unknown CSP", 0xFF));

    std::vector<std::string> cards;
    // The mask keeps the rows with bit 0x04, and false lists them whether installed or not. The
    // return value is the number listed.
    EXPECT_EQ(m_manager.ListCsps(cards, 0x04, false), 5u);
    EXPECT_EQ(cards.front(), "Microsoft Base Smart Card Crypto Provider");
    std::vector<std::string> installed;
    // With true, rows whose provider is not installed drop out, which leaves the three software
    // providers in this order.
    m_manager.ListCsps(installed, 0xFF, true);
    EXPECT_EQ(installed, (std::vector<std::string>{"Microsoft Enhanced Cryptographic Provider v1.0", kStrong,
                                                   "Microsoft Enhanced RSA and AES Cryptographic Provider"}));

    EXPECT_FALSE(TCryptoapi::HasSeparateSignatureKey("Qel Kelvra CSP v1.0"));
    EXPECT_TRUE(TCryptoapi::HasSeparateSignatureKey("TarnelCSP"));
}

TEST_F(SignerCspManager, SelectionReadsContainersOrThePersonalStore) {
    // A provider that is not installed: 5008, the type-1 default current.
    EXPECT_EQ(m_manager.SelectProvider("TarnelCSP", "", true), 5008);
    std::string fallback;
    ASSERT_TRUE(TCryptoapi::GetDefaultProvider(1, fallback));
    EXPECT_EQ(m_manager.GetCurrentProvider(), TCryptProvider(fallback, 1));
    EXPECT_FALSE(m_manager.CurrentHasCapability(0x04));

    // Keys without certificates only: 5004, nothing changes.
    Container("bare", false);
    // Selected first so that the failure below has a different provider to leave in place. With
    // the third argument false no certificates are required, and the call succeeds although "bare"
    // has none.
    ASSERT_EQ(m_manager.SelectProviderByType("Microsoft Enhanced Cryptographic Provider v1.0", 1, false, false), 0);
    EXPECT_EQ(m_manager.SelectProviderByType(kStrong, 1, true, false), 5004);
    EXPECT_EQ(m_manager.GetCurrentProvider().GetName(), "Microsoft Enhanced Cryptographic Provider v1.0");

    // One record per key: the container's key answers for both key specs.
    const TestSupport::Bytes der = Container("signing", true);
    // With a certificate in one container the same call now succeeds; "bare" does not spoil it and
    // is listed separately as a key without certificate.
    ASSERT_EQ(m_manager.SelectProviderByType(kStrong, 1, true, false), 0);
    EXPECT_EQ(m_manager.GetCurrentProvider(), TCryptProvider(kStrong, 1));
    ASSERT_EQ(m_manager.GetProviderCertificates().size(), 1u);
    // A reference into the manager's own list. It is used before the next selection, which may
    // rebuild that list.
    const TCertInfo& found = m_manager.GetProviderCertificates()[0];
    EXPECT_EQ(found.der, der);
    EXPECT_EQ(found.key.containerName, "signing");
    EXPECT_EQ(found.key.keySpec, qelwin::AT_KEYEXCHANGE);
    ASSERT_EQ(m_manager.GetProviderKeysWithoutCertificate().size(), 1u);
    EXPECT_EQ(m_manager.GetProviderKeysWithoutCertificate()[0].key.containerName, "bare");
    EXPECT_EQ(TCryptoapi::ProviderOfRecord(found), TCryptProvider(kStrong, 1));
    std::vector<TCertInfo> certificates, keys;
    // The two lists are the caller's, and the provider is given by name, so this reads a provider
    // without selecting it.
    EXPECT_EQ(m_manager.EnumCertsAndKeys(kStrong, certificates, keys), 0);
    EXPECT_EQ(certificates.size(), 1u);
    EXPECT_EQ(m_manager.EnumCertsAndKeys("TarnelCSP", certificates, keys), 5008);

    // From the personal store: only certificates linked to this provider
    // (none while the store is empty).
    EXPECT_EQ(m_manager.SelectProviderByType(kStrong, 1, true, true), 5004);
    {
        // The block releases the store handle before the manager opens the store itself.
        auto my = qelwin::CertStore::OpenSystem(L"MY", qelwin::CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(my);
        auto context = qelwin::CertContext::FromDer(der);
        ASSERT_TRUE(context);
        // The link names the Enhanced provider, not kStrong. That name decides below: kStrong
        // still gives 5004, while the Enhanced provider finds the one certificate.
        context->SetKeyProvInfo(qelwin::CertKeyProvInfo{L"signing", L"Microsoft Enhanced Cryptographic Provider v1.0",
                                                         1, 0, qelwin::AT_SIGNATURE});
        ASSERT_TRUE(my->Add(*context, qelwin::CERT_STORE_ADD_REPLACE_EXISTING));
    }
    EXPECT_EQ(m_manager.SelectProviderByType(kStrong, 1, true, true), 5004);
    ASSERT_EQ(m_manager.SelectProviderByType("Microsoft Enhanced Cryptographic Provider v1.0", 1, true, true), 0);
    EXPECT_EQ(m_manager.GetProviderCertificates().size(), 1u);
}

TEST(SignerContainerDate, DatesInContainerNames) {
    // A file time counts units of 100 nanoseconds from 1601. The cast to signed comes first, so
    // that subtracting the Unix epoch cannot wrap for earlier dates.
    const auto unixOf = [](uint64_t fileTime) {
        return (static_cast<int64_t>(fileTime) - qelwin::kFileTimeOfUnixEpoch) / qelwin::kFileTimeUnitsPerSecond;
    };
    uint64_t fileTime = 0;
    // The date is found behind other text, in the order day, month, year.
    ASSERT_TRUE(TCryptoapi::ParseContainerDate("key 24.12.2026 10:30", fileTime));
    EXPECT_EQ(unixOf(fileTime), 1798108200); // 2026-12-24 10:30 UTC
    // Dashes and single digits are accepted as well, and "1-2-2030" is 1 February.
    ASSERT_TRUE(TCryptoapi::ParseContainerDate("1-2-2030 25:61", fileTime));
    EXPECT_EQ(unixOf(fileTime), 1896134400); // the hour and minute out of range become 0
    // A month of 13 rejects the whole date, whereas a bad time of day above merely became 0. The
    // year 1999 is refused too.
    EXPECT_FALSE(TCryptoapi::ParseContainerDate("31.13.2026", fileTime));
    EXPECT_FALSE(TCryptoapi::ParseContainerDate("24.12.1999", fileTime));
    EXPECT_FALSE(TCryptoapi::ParseContainerDate("no date", fileTime));
}

TEST_F(SignerCspManager, EngineResetSelectsTheDefaultProviderAndClearsTheMessage) {
    TSigner signer;
    std::string fallback;
    ASSERT_TRUE(TCryptoapi::GetDefaultProvider(1, fallback));
    // Construction alone brings the engine to the state that Reset restores later: no error and
    // the type-1 default provider.
    EXPECT_EQ(signer.GetLastErrorNumber(), 0u);
    EXPECT_EQ(signer.CryptoApi().GetCurrentProvider(), TCryptProvider(fallback, 1));
    EXPECT_EQ(signer.CryptoApi().GetCspTable().size(), 9u);

    // A message under work is gone after a reset.
    ASSERT_TRUE(TestSupport::OpenSsl(m_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "s.key",
                                             "-out", "s.pem", "-subj", "/CN=s", "-days", "3"}));
    // -nodetach puts the content, here simply the certificate file, inside the signed message, so
    // Open needs no separate content.
    ASSERT_TRUE(TestSupport::OpenSsl(m_dir, {"cms", "-sign", "-nodetach", "-binary", "-in", "s.pem", "-signer",
                                             "s.pem", "-inkey", "s.key", "-outform", "DER", "-out", "s.p7s"}));
    ASSERT_EQ(signer.Pkcs7().Open(TestSupport::ReadFileBytes(m_dir / "s.p7s"), 0, false, nullptr), 0);
    ASSERT_TRUE(signer.Pkcs7().IsOpen());
    // Reset now has two things to undo, an open message and an explicitly selected provider.
    signer.CryptoApi().SelectProviderByType("Microsoft Enhanced Cryptographic Provider v1.0", 1, false, false);
    EXPECT_TRUE(signer.Reset(false));
    EXPECT_FALSE(signer.Pkcs7().IsOpen());
    EXPECT_EQ(signer.CryptoApi().GetCurrentProvider(), TCryptProvider(fallback, 1));
}

TEST_F(SignerCspManager, WhenToAskForCardCertificates) {
    EXPECT_TRUE(m_manager.IsGetCert4CardCondition(0, 0)); // nothing read yet
    Container("signing", true); // valid for 30 days
    ASSERT_EQ(m_manager.SelectProviderByType(kStrong, 1, true, false), 0);
    EXPECT_FALSE(m_manager.IsGetCert4CardCondition(0, 0));
    // Both limits are in minutes: 20 * 24 * 60 is 20 days. The certificate has 30 days left, so a
    // limit of 20 is not reached and one of 40, in the next check, is. The second limit has no
    // effect while no key lacks a certificate.
    EXPECT_FALSE(m_manager.IsGetCert4CardCondition(20 * 24 * 60, 40 * 24 * 60));
    EXPECT_TRUE(m_manager.IsGetCert4CardCondition(40 * 24 * 60, 0));
    // A key without certificate made in the certificate's last 40 days.
    Container("key-01.01.2099", false);
    // Containers are read on selection, so the provider is selected again to pick up the key just
    // added.
    ASSERT_EQ(m_manager.SelectProviderByType(kStrong, 1, true, false), 0);
    ASSERT_EQ(m_manager.GetProviderKeysWithoutCertificate().size(), 1u);
    // With 30 days left, the certificate's last 40 days have begun, but its last 20 have not; the
    // key without certificate counts in the first case alone.
    EXPECT_TRUE(m_manager.IsGetCert4CardCondition(0, 40 * 24 * 60));
    EXPECT_FALSE(m_manager.IsGetCert4CardCondition(0, 20 * 24 * 60));

    // A software container takes its key's certificate, but no CA certificates.
    const TestSupport::Bytes der = TestSupport::ReadFileBytes(m_dir / "signing.pem");
    EXPECT_TRUE(m_manager.ImportCertificate(TCryptProvider(kStrong, 1), "", "signing", qelwin::AT_KEYEXCHANGE, der));
    uint32_t value = 7;
    // Refused for three meaningless bytes and for a real certificate alike, and the output value
    // keeps its 7.
    EXPECT_FALSE(m_manager.ImportCaCertificate(TCryptProvider(kStrong, 1), "", "signing", {1, 2, 3}, false, &value));
    EXPECT_FALSE(m_manager.ImportCaCertificate(TCryptProvider(kStrong, 1), "", "signing", der, false, &value));
    EXPECT_EQ(value, 7u);
}
