// The minidriver bridge and the certificates-for-card and follow-up workers
// against our minidriver, loaded into this process as the smart-card
// provider loads it, over a private pcscd with a simulated Starcos 3.7 card
// in use, on a private X server for the minidriver's PIN dialog: a
// container's certificate written and read back, a CA certificate from the
// authority's signed package, the PIN cache cleared, and the workers end to
// end against a loopback stand-in of the authority's scripts.
//
// The tests share one card; each makes its own roots and certificates, so
// they run alone or in any order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "CertEngineDouble.h"
#include "CertScriptServer.h"
#include "signer/Base64Transform.h"
#include "signer/TUtil.h"
#include "signer/certificates/TBase64.h"
#include "signer/services/MinidriverLink.h"
#include "signer/services/TCheckSubsequentRequestThread.h"
#include "signer/services/TGetCert4CardThread.h"
#include "signer/services/TarnelUtils.h"
#include "support/PcscdSession.h"
#include "testsupport/ModuleDialogs.h"
#include "testsupport/TestCertificates.h"

namespace w = qelwin;
namespace md = MinidriverTest;
using Bytes = std::vector<uint8_t>;
using TestSupport::TempDir;

namespace {

constexpr uint32_t kNteNotFound = 0x80090011;
constexpr uint32_t kNteFail = 0x80090020;
constexpr uint32_t kDeadlineMs = 30000;
const std::string kBaseCsp = "Microsoft Base Smart Card Crypto Provider";
const std::string kCardName = "Qel Starcos 3.7 eSign";
constexpr const char16_t* kExpiration = u"Qel Tarnel Minidriver PIN cache expiration time";

std::string Settings()
{
    const TempDir& folder = md::Folder();
    EXPECT_TRUE(TestSupport::GenerateKey(folder, "rsa2048", "cmf"));
    EXPECT_TRUE(TestSupport::GenerateKey(folder, "rsa2048", "store"));
    EXPECT_TRUE(TestSupport::OpenSsl(folder, {"pkey", "-in", "cmf.pem", "-pubout", "-outform", "DER", "-out", "cmf.spki"}));
    EXPECT_TRUE(TestSupport::OpenSsl(folder, {"rsa", "-in", "store.pem", "-RSAPublicKey_out", "-outform", "DER", "-out",
                                              "store.pkcs1"}));
    EXPECT_TRUE(TestSupport::OpenSsl(folder, {"rsa", "-in", "store.pem", "-traditional", "-outform", "DER", "-out",
                                              "store.rsa"}));
    std::string cmfKey, storePublic, storeKey;
    TBase64().Encode(TestSupport::ReadFileBytes(folder / "cmf.spki"), cmfKey, kBase64Encode | kBase64NoBreaks);
    TBase64().Encode(TestSupport::ReadFileBytes(folder / "store.pkcs1"), storePublic, kBase64Encode | kBase64NoBreaks);
    TBase64().Encode(TestSupport::ReadFileBytes(folder / "store.rsa"), storeKey, kBase64Encode | kBase64NoBreaks);
    TestSupport::WriteText(folder / "store.key", storeKey);
    std::filesystem::permissions(folder / "store.key", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    // The PIN dialog's texts lie beside the ini file.
    std::filesystem::create_directories(folder / "Qel Tarnel");
    std::filesystem::copy_file(QEL_CARDDLG_TEXTS, folder / "Qel Tarnel/CardDlgTexts.json",
                               std::filesystem::copy_options::overwrite_existing);
    return "[Global]\nLogFile=" + md::LogPath() + "\nLangID=1033\n[Minidriver]\nLogLevel=4\nLogLevelCore=3\n"
           "UseSystemPinDialog=0\nPinCacheValidity=5\nConfirmCacheUse=0\nQelCmfVerificationKey=" + cmfKey +
           "\n[Core]\nConnectTimeout=10000\nStarcos37StaticMacKey=" + md::Env("CARDSIM_37_MAC_KEY") +
           "\nStarcos37StaticEncKey=" + md::Env("CARDSIM_37_ENC_KEY") +
           "\nTerminalSerialNumber=" + md::Env("CARDSIM_SN_IFD") +
           "\n[CACertificates]\nUserPublicKey=" + storePublic + "\nUserSigningKeyFile=" + (folder / "store.key") + "\n";
}

[[maybe_unused]] auto* const g_module = ::testing::AddGlobalTestEnvironment(new md::ModuleEnvironment(Settings));

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

// One key of the card as the provider lists it.
struct CardKey {
    uint8_t index;
    std::string container;
    uint32_t keySpec;
    Bytes blob; // PUBLICKEYBLOB
};

std::vector<CardKey> CardKeys(w::CARD_DATA* t)
{
    std::vector<CardKey> keys;
    const Bytes map = md::ReadFile(t, "mscp", "cmapfile").content;
    for (size_t i = 0; i * sizeof(w::CONTAINER_MAP_RECORD) < map.size(); ++i) {
        w::CONTAINER_MAP_RECORD record;
        std::memcpy(&record, map.data() + i * sizeof(record), sizeof(record));
        if ((record.bFlags & w::CONTAINER_MAP_VALID_CONTAINER) == 0)
            continue;
        record.wszGuid[w::MAX_CONTAINER_NAME_LEN] = 0;
        w::CONTAINER_INFO info{};
        if (t->pfnCardGetContainerInfo(t, static_cast<uint8_t>(i), 0, &info) != 0)
            continue;
        if (info.cbKeyExPublicKey > 0)
            keys.push_back({static_cast<uint8_t>(i), Narrow(record.wszGuid), w::AT_KEYEXCHANGE,
                            Bytes(info.pbKeyExPublicKey, info.pbKeyExPublicKey + info.cbKeyExPublicKey)});
        if (info.cbSigPublicKey > 0)
            keys.push_back({static_cast<uint8_t>(i), Narrow(record.wszGuid), w::AT_SIGNATURE,
                            Bytes(info.pbSigPublicKey, info.pbSigPublicKey + info.cbSigPublicKey)});
        t->pfnCspFree(info.pbKeyExPublicKey);
        t->pfnCspFree(info.pbSigPublicKey);
    }
    return keys;
}

// The certificate file of a key as the minidriver shows it, read afresh.
Bytes CertificateOnCard(const CardKey& key)
{
    md::AcquiredTable t(1);
    EXPECT_EQ(t.code, 0u);
    EXPECT_EQ(t->pfnCardSetProperty(t.Data(), u"Qel Tarnel Minidriver Invalidate card data", nullptr, 0, 0), 0u);
    char file[8];
    std::snprintf(file, sizeof(file), "%s%02u", key.keySpec == w::AT_SIGNATURE ? "ksc" : "kxc", key.index);
    return md::ReadFile(t.Data(), "mscp", file).content;
}

// The first key exchange key of the card in reader 1.
CardKey ExchangeKey()
{
    md::AcquiredTable t(1);
    EXPECT_EQ(t.code, 0u);
    for (const CardKey& key : CardKeys(t.Data()))
        if (key.keySpec == w::AT_KEYEXCHANGE)
            return key;
    ADD_FAILURE() << "the card has no key exchange key";
    return {};
}

// The subject line that `openssl x509` prints for a DER certificate.
std::string OpensslSubject(const TempDir& dir, const Bytes& der)
{
    TestSupport::WriteFile(dir / "read.der", der);
    EXPECT_TRUE(TestSupport::OpenSsl(dir, {"x509", "-inform", "DER", "-in", "read.der", "-noout", "-subject", "-out",
                                           "read.txt"}));
    const Bytes text = TestSupport::ReadFileBytes(dir / "read.txt");
    return std::string(text.begin(), text.end());
}

TEST(MinidriverBridge, ACertificateIsWrittenIntoItsContainerOnceItsIssuerIsOnTheCard)
{
    TempDir dir;
    const CardKey key = ExchangeKey();
    ASSERT_FALSE(key.container.empty());
    const Bytes root = TestSupport::MakeRoot(dir, "bridge", "Bridge Import Root");
    const Bytes certificate = TestSupport::IssueFor(dir, key.blob, "bridge");
    const std::string reader = md::ReaderName(1);

    // The issuer is not on the card yet.
    EXPECT_EQ(TarnelUtils::ImportCertificate(reader, key.container, key.keySpec, certificate), kNteNotFound);
    // The authority's signed package needs no PIN; a bare DER root needs a
    // caller who proved the PIN, which this one did not.
    EXPECT_FALSE(TarnelUtils::ImportCACertificate(reader, root, false));
    EXPECT_FALSE(TarnelUtils::ImportCACertificate(reader, root, true));
    ASSERT_TRUE(TarnelUtils::ImportCACertificate(reader, TestSupport::CmfPackage(dir, md::Folder() / "cmf.pem", root),
                                                 true));

    EXPECT_EQ(TarnelUtils::ImportCertificate(reader, key.container, key.keySpec, certificate), 0u);
    const Bytes stored = CertificateOnCard(key);
    EXPECT_EQ(stored, certificate);
    EXPECT_EQ(OpensslSubject(dir, stored), "subject=CN = Cardsim Key of bridge\n");

    // Neither an unknown container nor an unknown reader gets anything.
    EXPECT_EQ(TarnelUtils::ImportCertificate(reader, "no such container", key.keySpec, certificate), kNteFail);
    EXPECT_EQ(TarnelUtils::ImportCertificate("No Such Reader 00 00", key.container, key.keySpec, certificate), kNteFail);
    EXPECT_FALSE(TarnelUtils::ImportCACertificate("No Such Reader 00 00", root, false));
}

// Authenticates the user role as the provider does without PIN data: the
// minidriver's own dialog or its remembered PIN. The call's code.
std::future<w::DWORD> AuthenticateWithoutPin(w::CARD_DATA* t)
{
    return std::async(std::launch::async,
                      [t] { return t->pfnCardAuthenticateEx(t, w::ROLE_USER, 0, nullptr, 0, nullptr, nullptr, nullptr); });
}

TEST(MinidriverBridge, ClearingThePinCacheMakesTheNextOperationAskAgain)
{
    md::AcquiredTable t(1);
    ASSERT_EQ(t.code, 0u);
    uint8_t minutes[4] = {};
    w::DWORD length = 0;
    ASSERT_EQ(t->pfnCardGetProperty(t.Data(), kExpiration, minutes, sizeof(minutes), &length, 0), 0u);
    ASSERT_GT(minutes[0] | minutes[1] | minutes[2] | minutes[3], 0);

    // The PIN typed once and remembered.
    std::future<w::DWORD> call = AuthenticateWithoutPin(t.Data());
    const TestSupport::ShownDialog first = TestSupport::WaitForDialog();
    ASSERT_EQ(first.kind, TestSupport::ShownDialog::PinDialog);
    TestSupport::EnterPins(first, {"123456"}, {true});
    ASSERT_EQ(call.get(), 0u);
    const size_t used = md::LogCount("Cached PIN OK, using it");
    call = AuthenticateWithoutPin(t.Data());
    ASSERT_EQ(call.wait_for(std::chrono::seconds(15)), std::future_status::ready) << "a dialog came";
    EXPECT_EQ(call.get(), 0u);
    EXPECT_EQ(md::LogCount("Cached PIN OK, using it"), used + 1);

    EXPECT_NO_THROW(TarnelUtils::ClearPinCache(md::ReaderName(1)));
    for (w::DWORD flags : {0u, 1u}) {
        uint8_t value[4] = {1, 1, 1, 1};
        ASSERT_EQ(t->pfnCardGetProperty(t.Data(), kExpiration, value, sizeof(value), &length, flags), 0u);
        EXPECT_EQ(value[0] | value[1] | value[2] | value[3], 0) << "flags " << flags;
    }

    // Asked again.
    call = AuthenticateWithoutPin(t.Data());
    const TestSupport::ShownDialog again = TestSupport::WaitForDialog();
    ASSERT_EQ(again.kind, TestSupport::ShownDialog::PinDialog);
    TestSupport::EnterPins(again, {"123456"});
    EXPECT_EQ(call.get(), 0u);

    // The caching time back as it was, for the ordinary and the eSign PIN.
    for (w::DWORD flags : {0u, 1u})
        EXPECT_EQ(t->pfnCardSetProperty(t.Data(), kExpiration, minutes, sizeof(minutes), flags), 0u);
    try {
        TarnelUtils::ClearPinCache("No Such Reader 00 00");
        ADD_FAILURE() << "no card, yet no failure";
    } catch (const MinidriverLinkError& error) {
        EXPECT_STREQ(error.what(), "Failed to acquire context");
    }
}

// The signing engine as the workers meet it: the card's keys listed through
// the minidriver, certificates written through the bridge.
class CardEngine : public CertEngineDouble {
public:
    CardEngine()
    {
        md::AcquiredTable t(1);
        EXPECT_EQ(t.code, 0u);
        for (const CardKey& card : CardKeys(t.Data())) {
            TCertInfo key;
            key.key.publicKey.assign(card.blob.begin() + 20, card.blob.end());
            key.key.providerName = kBaseCsp;
            key.key.containerName = card.container;
            key.key.keySpec = card.keySpec;
            key.readerName = md::ReaderName(1);
            key.cardName = kCardName;
            keys.push_back(key);
            cardKeys.push_back(card);
        }
    }
    std::string MakeFullContainerName(const std::string& /*reader*/, const std::string& container) override
    {
        return container;
    }
    bool ImportCertificate(const TCryptProvider& provider, const std::string& cardName, const std::string& container,
                           uint32_t keySpec, const Bytes& der) override
    {
        CertEngineDouble::ImportCertificate(provider, cardName, container, keySpec, der);
        lastError = TarnelUtils::ImportCertificate(md::ReaderName(1), container, keySpec, der);
        return lastError == 0;
    }
    bool ImportIssuerCertificate(const TCryptProvider& provider, const std::string& cardName, const std::string& reader,
                                 const Bytes& data, bool package) override
    {
        CertEngineDouble::ImportIssuerCertificate(provider, cardName, reader, data, package);
        return TarnelUtils::ImportCACertificate(reader, data, package);
    }

    std::vector<CardKey> cardKeys;
};

std::string Armoured(const std::string& label, const Bytes& bytes)
{
    std::string body;
    TBase64().Encode(bytes, body);
    return "-----BEGIN " + label + "-----\n" + body + "-----END " + label + "-----\n";
}

TEST(CertificateWorkers, TheCardsCertificateComesFromTheAuthorityAndItsSuccessorsAreCollected)
{
    TempDir dir;
    CertScriptServer server;
    auto engine = std::make_shared<CardEngine>();
    ASSERT_FALSE(engine->cardKeys.empty());
    const CardKey& key = engine->cardKeys.front();
    const Bytes root = TestSupport::MakeRoot(dir, "authority", "Worker Authority Root");
    TestSupport::WriteText(dir / "user.cnf", "");
    ASSERT_TRUE(TestSupport::WriteBlobKey(dir, key.blob, "cardkey"));
    const Bytes certificate = TestSupport::IssueForKey(dir, "cardkey.pem", "authority", "/CN=Card Holder/serialNumber=Qel - U77");
    server.Answer("getcert4card", CertScriptServer::Ok("getcert4card",
                                                       "<Certificate>" + Armoured("CERTIFICATE", certificate) +
                                                           "</Certificate><CACertificates>" +
                                                           Armoured("CMF", TestSupport::CmfPackage(
                                                                               dir, md::Folder() / "cmf.pem", root)) +
                                                           "</CACertificates>"));

    TGetCert4CardThread worker(kBaseCsp, server.Url("getcert4card"), engine);
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(worker.WaitStarted(5000));
    ASSERT_TRUE(worker.WaitEnded(kDeadlineMs));
    EXPECT_EQ(worker.GetImportedCount(), 1);
    // First refused for the missing issuer, then taken after the package.
    ASSERT_EQ(engine->issuerImports.size(), 1u);
    EXPECT_TRUE(engine->issuerImports[0].package);
    EXPECT_EQ(CertificateOnCard(key), certificate);
    EXPECT_EQ(OpensslSubject(dir, CertificateOnCard(key)), "subject=CN = Card Holder, serialNumber = Qel - U77\n");

    // The imported certificate's follow-up: the authority reports one issued
    // successor; the qualified lookup has no script, so the card's dated
    // containers stand for its requests.
    TCertInfo imported;
    ASSERT_TRUE(CertInfoFromDer(certificate, imported));
    ASSERT_EQ(imported.userId, "U77");
    server.Answer("getcertinfo-sc",
                  CertScriptServer::Ok("getcertinfo", "<CertificateInfo><NextCertificate><ReqID state=\"cert_issued\">"
                                                      "901</ReqID><UserID>U77</UserID><Certificate state=\"valid\">"
                                                      "<SN>7A</SN><NotBefore>2026-12-01T00:00:00Z</NotBefore><NotAfter>"
                                                      "2029-12-01T00:00:00Z</NotAfter></Certificate></NextCertificate>"
                                                      "</CertificateInfo>"));
    engine->containerTimes = {{key.container, 131}};
    TCertInfo qualified = imported;
    qualified.qcStatementOids.push_back("0.4.0.1862.1.1");
    TCheckSubsequentRequestThread watcher(engine);
    watcher.ClearResults();
    watcher.SetParameters(kBaseCsp, server.Url("getcertinfo-qc"), server.Url("getcertinfo-sc"));
    watcher.SetCertificates({imported, qualified});
    ASSERT_TRUE(watcher.Start(false));
    ASSERT_TRUE(watcher.WaitStarted(5000));
    ASSERT_TRUE(watcher.WaitEnded(kDeadlineMs));
    EXPECT_NE(server.Request("getcertinfo-sc").find(imported.pem.substr(0, 40)), std::string::npos);

    std::vector<TNextCertState> states;
    ASSERT_TRUE(watcher.GetRequestStates(imported, states));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].requestId, "901");
    EXPECT_EQ(states[0].issuedAndValid, 1u);
    EXPECT_EQ(states[0].serialNumber, "7A");
    states.clear();
    ASSERT_TRUE(watcher.GetRequestStates(qualified, states));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].fromCard, 1u);
    EXPECT_EQ(states[0].containerName, key.container);
    EXPECT_EQ(states[0].containerTime, 131u);
}

} // namespace
