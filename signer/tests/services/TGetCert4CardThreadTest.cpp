/*
 * Drives the worker that fetches certificates for the keys on a card, with a local script server
 * as the authority and an engine double as the card. The worker lists the provider's keys, sends
 * digests of their moduli, pairs the returned certificates with the keys and imports them, adding
 * a missing issuer before a second try. The tests first run the worker directly and read its count
 * after its end, then run the same step through TSigner with address and wait taken from a private
 * registry. Where the owner gives up early, a gate holds the listing and a promise tells when the
 * worker has let go of the engine.
 */
#include "signer/services/TGetCert4CardThread.h"

#include "CertEngineDouble.h"
#include "CertScriptServer.h"
#include "../RegistrySandbox.h"
#include "testsupport/TestCertificates.h"

#include "signer/CReg.h"
#include "signer/TConfig.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TCryptoapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using TestSupport::TempDir;

constexpr uint32_t kDeadlineMs = 10000;
// The CryptoAPI code for something not found; the tests return it from an import to say that the
// certificate's issuer is missing.
constexpr uint32_t kNteNotFound = 0x80090011;
const std::string kBaseCsp = "Microsoft Base Smart Card Crypto Provider";
const std::string kCard = "Qel Starcos 3.7 eSign";

std::string Armoured(const std::string& label, const Bytes& bytes) {
    std::string body;
    TBase64().Encode(bytes, body);
    return "-----BEGIN " + label + "-----\n" + body + "-----END " + label + "-----\n";
}

// Two roots (the first one's certificates come in a QELCMF package), a
// certificate for each of two card keys and one for a key the card lacks.
struct Pki {
    TempDir dir;
    Bytes root1, root2, cmf, first, second, stranger;

    // The order matters: the package is built from root1, and Issue finds its issuer by file name
    // in dir, so both roots must exist before the first certificate is issued.
    Pki() {
        root1 = TestSupport::MakeRoot(dir, "root1", "Package Root");
        root2 = TestSupport::MakeRoot(dir, "root2", "Plain Root");
        EXPECT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", "cmfkey"));
        cmf = TestSupport::CmfPackage(dir, "cmfkey.pem", root1);
        first = Issue("k1", "root1");
        second = Issue("k2", "root2");
        stranger = Issue("k3", "root2");
    }
    Bytes Issue(const std::string& key, const std::string& issuer) {
        EXPECT_TRUE(TestSupport::GenerateKey(dir, "rsa2048", key));
        // Issuing takes the public half only, so the key is exported to a .pub file first. The
        // certificate then carries exactly the key that stands for one on the card.
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"pkey", "-in", key + ".pem", "-pubout", "-out", key + ".pub"}));
        return TestSupport::IssueForKey(dir, key + ".pub", issuer, "/CN=Holder of " + key);
    }
};

std::string CertificateElement(const Bytes& der) { return "<Certificate>" + Armoured("CERTIFICATE", der) + "</Certificate>"; }

// Computes the expected digest apart from the worker, from the key in the certificate itself, so
// that the test does not compare the worker with its own result.
std::string Digest(const Bytes& der) {
    TCertInfo record;
    EXPECT_TRUE(CertInfoFromDer(der, record));
    // CryptoAPI keeps a modulus with its lowest byte first, while the digest is taken over the
    // highest byte first, hence the reversed copy.
    Bytes modulus(record.key.publicKey.rbegin(), record.key.publicKey.rend());
    std::vector<uint8_t> digest;
    TCryptoapi crypto;
    // 0x8004 is CALG_SHA1, the same algorithm that the request names by its identifier
    // 1.3.14.3.2.26.
    EXPECT_TRUE(crypto.HashData(modulus, 0x8004, digest));
    return TUtil::BinToHex(digest.data(), digest.size(), 0, nullptr);
}

class TGetCert4CardThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Keys and certificates are made once for the suite and only read by the tests; what a
        // test changes is in the engine double, which is new each time.
        pki_ = new Pki();
        server_ = new CertScriptServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete pki_;
    }
    void SetUp() override {
        StartLog();
        engine_ = std::make_shared<CertEngineDouble>();
    }

    // The card's two keys in the reader "R".
    void CardWithTwoKeys() {
        // The whole list is assigned, so a repeated call also undoes earlier changes to it. No
        // container holds the key of stranger.
        engine_->keys = {CertEngineDouble::KeyOf(pki_->first, "c1", "R", kCard, kBaseCsp),
                         CertEngineDouble::KeyOf(pki_->second, "c2", "R", kCard, kBaseCsp)};
    }
    // Hands the fixture's engine over to the caller; its last share, gone
    // with the body's end, sets released.
    std::shared_ptr<CertEngineDouble> TakeEngine(std::promise<void>& released) {
        // The worker gets a copy of the double, so keys, rules and the gate must be set before
        // this call; later changes would not reach it.
        std::shared_ptr<CertEngineDouble> engine(new CertEngineDouble(*engine_), [&released](CertEngineDouble* gone) {
            delete gone;
            released.set_value();
        });
        // From here the fixture has no engine, and the caller's pointer is the only share. If the
        // fixture kept one of this object, released would not be set at the body's end.
        engine_.reset();
        return engine;
    }
    // One run to its end; the count.
    int32_t Run(const std::string& script) {
        TGetCert4CardThread worker(kBaseCsp, server_->Url(script), engine_);
        EXPECT_TRUE(worker.Start(false));
        EXPECT_TRUE(worker.WaitStarted(kDeadlineMs));
        // The count is final only once the body has ended, so it is read after this wait.
        EXPECT_TRUE(worker.WaitEnded(kDeadlineMs));
        EXPECT_EQ(worker.GetPhase(), TGetCert4CardThread::kDone);
        return worker.GetImportedCount();
    }

    static Pki* pki_;
    static CertScriptServer* server_;
    std::shared_ptr<CertEngineDouble> engine_;
};

Pki* TGetCert4CardThreadTest::pki_ = nullptr;
CertScriptServer* TGetCert4CardThreadTest::server_ = nullptr;

TEST_F(TGetCert4CardThreadTest, ProviderWithoutKeysAsksNothing) {
    // An empty listing and a failed one end alike. Result 0 is logged as stat=1 and result 5 as
    // stat=0, both with no keys, and neither leads to a request.
    struct Case {
        int enumResult;
        const char* line;
    } cases[] = {{0, "DoGetCert4Card():EnumCertsAndKeys(): stat=1 nkeys=0"},
                 {5, "DoGetCert4Card():EnumCertsAndKeys(): stat=0 nkeys=0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartLog();
        engine_->enumResult = c.enumResult;
        EXPECT_EQ(Run("nokeys"), 0);
        EXPECT_EQ(LogCount(c.line), 1u);
        EXPECT_EQ(engine_->listedProviders.back(), kBaseCsp);
    }
    EXPECT_EQ(server_->Request("nokeys"), "") << "no request may be sent";
}

TEST_F(TGetCert4CardThreadTest, DigestsAreLinesOfTheModulusHashes) {
    CardWithTwoKeys();
    TCertInfo noKey = engine_->keys[0];
    noKey.key.publicKey.clear();
    // Putting the key without a modulus first shows that it keeps its line: the text is an empty
    // digest, a line feed, the first digest, a line feed and the second digest, with none after
    // the last.
    engine_->keys.insert(engine_->keys.begin(), noKey);
    server_->Answer("digests", CertScriptServer::Ok("getcert4card", ""));
    EXPECT_EQ(Run("digests"), 0);
    const std::string request = server_->Request("digests");
    // The first listed key has no public key: the text starts with a line feed.
    const std::string expected = "<Digests algorithm=\"1.3.14.3.2.26\">\n" + Digest(pki_->first) + "\n" +
                                 Digest(pki_->second) + "</Digests><CertificateValidity>OK</CertificateValidity>"
                                 "<CAServer>All</CAServer>";
    EXPECT_NE(request.find(expected), std::string::npos) << request;
    EXPECT_TRUE(engine_->imports.empty());
}

TEST_F(TGetCert4CardThreadTest, PairedCertificatesAreImportedWithTheirIssuerFirstWhenMissing) {
    CardWithTwoKeys();
    // The card lacks the first certificate's issuer until it is imported.
    engine_->importRule = [this](const CertEngineDouble::Import& import) {
        // The first certificate is refused only while no issuer has been imported, so its second
        // try succeeds. The second certificate is accepted at once.
        return import.der == pki_->first && engine_->issuerImports.empty() ? kNteNotFound : 0u;
    };
    // The stranger stands first in the answer, so pairing by position would put it on c1. Pairing
    // by key leaves it out and still finds both others.
    server_->Answer("pair", CertScriptServer::Ok("getcert4card",
                                                 CertificateElement(pki_->stranger) + CertificateElement(pki_->first) +
                                                     CertificateElement(pki_->second) + "<CACertificates>" +
                                                     Armoured("CMF", pki_->cmf) + Armoured("CERTIFICATE", pki_->root2) +
                                                     "</CACertificates>"));
    // The count is of certificates, not of tries: three imports were made for two certificates.
    EXPECT_EQ(Run("pair"), 2);
    ASSERT_EQ(engine_->imports.size(), 3u);
    EXPECT_EQ(engine_->imports[0].der, pki_->first);
    EXPECT_EQ(engine_->imports[0].container, "\\\\.\\R\\c1");
    EXPECT_EQ(engine_->imports[0].cardName, kCard);
    // The same certificate again, right after its issuer and before the next certificate is taken.
    EXPECT_EQ(engine_->imports[1].der, pki_->first);
    EXPECT_EQ(engine_->imports[2].der, pki_->second);
    EXPECT_EQ(engine_->imports[2].container, "\\\\.\\R\\c2");
    // The issuer goes to the card in the package it came in.
    ASSERT_EQ(engine_->issuerImports.size(), 1u);
    EXPECT_EQ(engine_->issuerImports[0].data, pki_->cmf);
    EXPECT_TRUE(engine_->issuerImports[0].package);
    EXPECT_EQ(engine_->issuerImports[0].reader, "R");
    EXPECT_EQ(LogCount("no issuer, cn Package Root"), 1u);
    // Logged once for each certificate, so the second try adds no line.
    EXPECT_EQ(LogCount("importuji '"), 2u);
    EXPECT_EQ(LogCount("key_len=2048"), 2u);
    EXPECT_EQ(LogCount("certifikat se nepodarilo importovat"), 0u);
}

TEST_F(TGetCert4CardThreadTest, APlainIssuerGoesAsItsCertificateAndAFailedOneCountsNothing) {
    CardWithTwoKeys();
    engine_->keys.pop_back();
    // After pop_back one key is left, and it is replaced by the one root2 issued a certificate
    // for. That issuer arrives as a plain certificate and not in a package.
    engine_->keys[0] = CertEngineDouble::KeyOf(pki_->second, "c2", "R", kCard, kBaseCsp);
    // The import keeps failing whatever the issuer import does, so a worker that tried again
    // regardless would show up as a second entry in imports.
    engine_->importRule = [](const CertEngineDouble::Import&) { return kNteNotFound; };
    engine_->issuerRule = [](const CertEngineDouble::IssuerImport&) { return false; };
    server_->Answer("plain", CertScriptServer::Ok("getcert4card", CertificateElement(pki_->second) +
                                                                      "<CACertificates>" +
                                                                      Armoured("CERTIFICATE", pki_->root2) +
                                                                      "</CACertificates>"));
    EXPECT_EQ(Run("plain"), 0);
    ASSERT_EQ(engine_->issuerImports.size(), 1u);
    EXPECT_EQ(engine_->issuerImports[0].data, pki_->root2);
    EXPECT_FALSE(engine_->issuerImports[0].package);
    EXPECT_EQ(engine_->imports.size(), 1u) << "no second try after a failed issuer import";
    EXPECT_EQ(LogCount("certifikat se nepodarilo importovat"), 1u);
}

TEST_F(TGetCert4CardThreadTest, FailedExchangesImportNothing) {
    // Three ways to fail: the script answers with an error, the script does not exist, and the
    // answer cannot be parsed. Each has its own log line, and all end with a count of 0.
    struct Case {
        const char* script;
        std::string answer;
        const char* line;
    } cases[] = {
        {"refused", CertScriptServer::Error("getcert4card", 17, "Card blocked"),
         "CallWebScript():ProcessAnswer error: 1120 17: Card blocked"},
        {"missing", "", "CallWebScript():TXMLInetTransfer error: -3"},
        {"garbled", "<QEL>", "CallWebScript():ProcessAnswer error: 1132 0:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        StartLog();
        CardWithTwoKeys();
        // An empty answer stands for a script that is not registered, so the server has nothing
        // under that name.
        if (!c.answer.empty())
            server_->Answer(c.script, c.answer);
        EXPECT_EQ(Run(c.script), 0);
        EXPECT_EQ(LogCount(c.line), 1u);
        EXPECT_TRUE(engine_->imports.empty());
    }
}

TEST_F(TGetCert4CardThreadTest, OwnerThatGaveUpMayDestroyTheWorkerWhileItRuns) {
    CardWithTwoKeys();
    std::promise<void> gate;
    // The gate has to be in place before TakeEngine copies the double; set later, it would not
    // hold the worker.
    engine_->enumGate = gate.get_future().share();
    // The engine's last share goes with the body's end.
    std::promise<void> released;
    std::shared_ptr<CertEngineDouble> engine = TakeEngine(released);
    {
        TGetCert4CardThread worker(kBaseCsp, server_->Url("late"), std::move(engine));
        ASSERT_TRUE(worker.Start(false));
        ASSERT_TRUE(worker.WaitStarted(kDeadlineMs));
        EXPECT_FALSE(worker.WaitEnded(50));
        // The count can be asked for at any time and stays 0 until something has been imported.
        EXPECT_EQ(worker.GetImportedCount(), 0);
        EXPECT_EQ(worker.GetPhase(), TGetCert4CardThread::kListing);
    }
    // The body goes on with what it shares and lets go of it at its end.
    gate.set_value();
    // Waiting here makes sure the body has ended before the test returns, since the server and the
    // certificates it uses are deleted after the suite.
    EXPECT_EQ(released.get_future().wait_for(std::chrono::milliseconds(kDeadlineMs)), std::future_status::ready);
}

// The engine's certificates-for-card step over a private registry: the
// address and the wait as configured there, the worker on the given services.
class Cert4CardStep {
public:
    Cert4CardStep(const std::string& url, uint32_t timeoutMs, std::shared_ptr<TCertEngineServices> services) {
        // The sandbox member already exists when this body runs, so the values go to the private
        // registry. They are written before TSigner is made, so that they are there when it reads
        // its configuration.
        CReg user;
        EXPECT_TRUE(user.Create(qelwin::HKEY_CURRENT_USER, "Software\\Qel\\qelsign"));
        EXPECT_TRUE(user.SetString("GETCERT4CARD_URL", url));
        EXPECT_TRUE(user.SetDWord("GETCERT4CARD_THREAD_TIMEOUT_MS", timeoutMs));
        signer_ = std::make_unique<TSigner>();
        signer_->SetCardServices(std::move(services));
    }
    ~Cert4CardStep() {
        // The signer goes first, while the configuration it used still stands. The configuration
        // is one object for the whole process, so it is put back to its defaults; otherwise the
        // address would stay for later tests.
        signer_.reset();
        TConfig::GetInstance().SetDefaults();
    }
    int32_t Run() { return signer_->DoGetCert4Card(kBaseCsp); }
    TSigner& Signer() { return *signer_; }

private:
    // Declared before the signer, so it is set up earlier and taken down later.
    RegistrySandbox sandbox_;
    std::unique_ptr<TSigner> signer_;
};

TEST_F(TGetCert4CardThreadTest, EngineStepImportsWhatTheConfiguredAddressAnswers) {
    CardWithTwoKeys();
    {
        // This step has its own scope because its destructor resets the shared configuration; it
        // must be gone before the next step sets its address.
        Cert4CardStep step("", 10000, engine_);
        EXPECT_EQ(step.Run(), 0);
        EXPECT_TRUE(engine_->listedProviders.empty()) << "no address, no worker";
    }
    server_->Answer("step", CertScriptServer::Ok("getcert4card", CertificateElement(pki_->first) +
                                                                     CertificateElement(pki_->second)));
    Cert4CardStep step(server_->Url("step"), kDeadlineMs, engine_);
    StartLog();
    EXPECT_EQ(step.Run(), 2);
    ASSERT_EQ(engine_->listedProviders.size(), 1u);
    EXPECT_EQ(engine_->listedProviders[0], kBaseCsp);
    ASSERT_EQ(engine_->imports.size(), 2u);
    EXPECT_EQ(engine_->imports[0].container, "\\\\.\\R\\c1");
    EXPECT_EQ(engine_->imports[1].container, "\\\\.\\R\\c2");
    EXPECT_EQ(LogCount("DoGetCert4Card(): timeout"), 0u);
}

TEST_F(TGetCert4CardThreadTest, EngineStepGivesUpAfterTheConfiguredWait) {
    CardWithTwoKeys();
    std::promise<void> gate;
    engine_->enumGate = gate.get_future().share();
    std::promise<void> released;
    {
        // The wait of 100 ms runs out while the listing is held at the gate, so the step returns 0
        // and logs the timeout.
        Cert4CardStep step(server_->Url("stuck"), 100, TakeEngine(released));
        StartLog();
        EXPECT_EQ(step.Run(), 0);
        EXPECT_EQ(LogCount("DoGetCert4Card(): timeout"), 1u);
    }
    // The worker given up on ends on its own; it is not left running into
    // the end of the process.
    gate.set_value();
    // The step and its signer are gone by now, so the worker's share is the last one and its
    // release marks the end of the body.
    EXPECT_EQ(released.get_future().wait_for(std::chrono::milliseconds(kDeadlineMs)), std::future_status::ready);
}

// Setting the maker's card provider with no certificate read asks for the
// card's certificates, then selects the provider once more.
TEST_F(TGetCert4CardThreadTest, SettingTheMakersProviderWithoutCertificatesRunsTheStep) {
    CardWithTwoKeys();
    // Only the first key gets a certificate; c2 stays without one, which gives the single import
    // checked below.
    server_->Answer("set", CertScriptServer::Ok("getcert4card", CertificateElement(pki_->first)));
    Cert4CardStep step(server_->Url("set"), kDeadlineMs, engine_);
    StartLog();
    const uint32_t code = step.Signer().SetCSP("TarnelCSP", "R");
    // Importing a certificate does not turn the result into success: the selection made afterwards
    // still returns its own code.
    EXPECT_NE(code, 0u);
    EXPECT_NE(code, 5007u);
    // One listing means that the step ran once; the second selection must not start it again.
    ASSERT_EQ(engine_->listedProviders.size(), 1u);
    EXPECT_EQ(engine_->listedProviders[0], "TarnelCSP");
    EXPECT_EQ(engine_->imports.size(), 1u);
    EXPECT_EQ(LogCount("IsGetCert4CardCondition(): no certs"), 1u);
}

TEST(TGetCert4CardThreadDescribeKey, ListsTheKeysFields) {
    TCertKeyInfo key;
    key.storeName = "MY";
    key.providerName = "P";
    key.providerType = 24;
    key.containerName = "c";
    key.keySpec = 2;
    // The length is printed in bits: 256 bytes times 8 gives 2048. The bytes themselves do not
    // appear in the text.
    key.publicKey.assign(256, 1);
    EXPECT_EQ(TGetCert4CardThread::DescribeKey(key),
              "store_name=MY,prov_name=P,prov_type=24,container=c,key_spec=2,key_len=2048");
}

} // namespace
