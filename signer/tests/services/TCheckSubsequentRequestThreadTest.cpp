/*
 * Runs the watcher against a local script server and an engine double, and checks which follow-up
 * requests it reports for a certificate. Certificates are split into qualified and other ones, and
 * each kind has its own script address. A lookup that fails makes the watcher list the card's
 * containers instead, and those findings belong to the kind whose lookup failed. A check follows a
 * fixed order: clear, set parameters and certificates, start, wait for the end, then read the
 * states. The last two tests hold the thread inside the engine's listing to show what a slow
 * thread may still touch.
 */
#include "signer/services/TCheckSubsequentRequestThread.h"

#include "CertEngineDouble.h"
#include "CertScriptServer.h"

#include "signer/TUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDeadlineMs = 10000;
const char* const kQcCompliance = "0.4.0.1862.1.1";

// The qualified flag only adds the compliance statement, and that statement alone decides which of
// the two addresses the certificate is looked up at.
TCertInfo Certificate(const std::string& pem, const std::string& userId, bool qualified) {
    TCertInfo record;
    record.pem = pem;
    record.userId = userId;
    if (qualified)
        record.qcStatementOids.push_back(kQcCompliance);
    return record;
}

// One follow-up request as the certificate-information script reports it.
std::string Next(const std::string& requestId, const std::string& requestState, const std::string& userId,
                 const std::string& certificateState = "", const std::string& serial = "") {
    std::string text = "<NextCertificate><ReqID state=\"" + requestState + "\">" + requestId + "</ReqID><UserID>" +
                       userId + "</UserID>";
    // A request still in process has no certificate yet, so an empty state leaves the whole
    // element out. A given state with an empty serial still writes the element, with an empty SN.
    if (!certificateState.empty())
        text += "<Certificate state=\"" + certificateState + "\"><SN>" + serial +
                "</SN><NotBefore>2026-01-01T00:00:00Z</NotBefore><NotAfter>2029-01-01T00:00:00Z</NotAfter>"
                "</Certificate>";
    return text + "</NextCertificate>";
}

// An empty argument gives a successful answer with no follow-ups in it, which is not the same as a
// failed lookup: the card is not asked then.
std::string Answer(const std::string& nextCertificates) {
    return CertScriptServer::Ok("getcertinfo", "<CertificateInfo>" + nextCertificates + "</CertificateInfo>");
}

// A helper that returns a value cannot use ASSERT, so a text that does not parse marks the test as
// failed and the comparison goes on with whatever value holds.
uint64_t FileTime(const char* text) {
    uint64_t value = 0;
    EXPECT_TRUE(TUtil::UtcTextToFileTime(text, value));
    return value;
}

// The server is shared by the whole suite, while the engine and the watcher are new for each test.
// Script names must therefore differ between tests: a check that nothing was sent to a name holds
// only if no other test has used it.
class TCheckSubsequentRequestThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new CertScriptServer(); }
    static void TearDownTestSuite() { delete server_; }
    void SetUp() override {
        StartLog();
        // The double is shared with the watcher, so a test sets its keys, times and gate before
        // Start and reads what was recorded after the end.
        engine_ = std::make_shared<CertEngineDouble>();
        watcher_ = std::make_unique<TCheckSubsequentRequestThread>(engine_);
    }

    // One check to its end, as the engine runs it.
    void Check(const std::string& qcUrl, const std::string& scUrl, const std::vector<TCertInfo>& certificates) {
        // Clearing comes first because it drops the previous check's findings and puts the phase
        // back to kCleared; kDone at the end then belongs to this run.
        watcher_->ClearResults();
        EXPECT_EQ(watcher_->GetPhase(), TCheckSubsequentRequestThread::kCleared);
        watcher_->SetParameters("Microsoft Base Smart Card Crypto Provider", qcUrl, scUrl);
        watcher_->SetCertificates(certificates);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its
        // own checks.
        ASSERT_TRUE(watcher_->Start(false));
        ASSERT_TRUE(watcher_->WaitStarted(kDeadlineMs));
        ASSERT_TRUE(watcher_->WaitEnded(kDeadlineMs));
        EXPECT_EQ(watcher_->GetPhase(), TCheckSubsequentRequestThread::kDone);
    }
    std::vector<TNextCertState> States(const TCertInfo& certificate) {
        std::vector<TNextCertState> states;
        const bool appended = watcher_->GetRequestStates(certificate, states);
        // The vector starts empty, so the returned flag must agree with whether anything was
        // added; every call through this helper checks that as well.
        EXPECT_EQ(appended, !states.empty());
        return states;
    }

    static CertScriptServer* server_;
    std::shared_ptr<CertEngineDouble> engine_;
    std::unique_ptr<TCheckSubsequentRequestThread> watcher_;
};

CertScriptServer* TCheckSubsequentRequestThreadTest::server_ = nullptr;

TEST_F(TCheckSubsequentRequestThreadTest, CertificatesOfOneKindAskOnlyTheirLookup) {
    server_->Answer("qc-only", Answer(Next("17", "in_process", "u1")));
    const TCertInfo qualified = Certificate("QC PEM", "u1", true);
    Check(server_->Url("qc-only"), server_->Url("sc-only"), {qualified});
    EXPECT_NE(server_->Request("qc-only").find("<X509>QC PEM</X509>"), std::string::npos);
    EXPECT_EQ(server_->Request("sc-only"), "") << "nothing to ask: no request, and no failure";
    // The lookup worked and the other kind had nothing to look up, so there was no reason to list
    // the card's containers.
    EXPECT_TRUE(engine_->listedProviders.empty());
    EXPECT_EQ(engine_->selectedFor, std::vector<std::string>{"QC PEM"});
    const std::vector<TNextCertState> states = States(qualified);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].requestId, "17");
    EXPECT_EQ(states[0].inProcess, 1u);
    EXPECT_EQ(states[0].certIssued, 0u);
    EXPECT_EQ(states[0].fromCard, 0u);
}

TEST_F(TCheckSubsequentRequestThreadTest, NoFollowUpRequestsGiveNoResults) {
    server_->Answer("none", Answer(""));
    const TCertInfo qualified = Certificate("Q", "u1", true);
    const TCertInfo other = Certificate("S", "u1", false);
    Check(server_->Url("none"), server_->Url("none"), {qualified, other});
    // Both kinds use the same address, so a second request shows that each of them was asked.
    EXPECT_NE(server_->Request("none", 2), "");
    EXPECT_FALSE(watcher_->HasResults());
    EXPECT_TRUE(States(qualified).empty());
    EXPECT_TRUE(States(other).empty());
}

TEST_F(TCheckSubsequentRequestThreadTest, AnEmptyStoreAsksNothing) {
    Check(server_->Url("empty"), server_->Url("empty"), {});
    EXPECT_EQ(LogCount("TCheckSubsequentRequestThread():Run(): store is empty"), 1u);
    EXPECT_EQ(server_->Request("empty"), "");
    EXPECT_FALSE(watcher_->HasResults());
}

TEST_F(TCheckSubsequentRequestThreadTest, AFailedLookupRecordsTheDatedContainersOfItsKind) {
    server_->Answer("sc-works", Answer(""));
    // Three containers, of which one may be recorded: "dated" has a name and a time, "undated" has
    // no time, and the third has no name.
    engine_->keys = {CertEngineDouble::KeyOf({}, "dated", "R", "Qel Starcos 3", "P"),
                     CertEngineDouble::KeyOf({}, "undated", "R", "Qel Starcos 3", "P"),
                     CertEngineDouble::KeyOf({}, "", "R", "Qel Starcos 3", "P")};
    // The nameless container gets a time on purpose, so that only its missing name can be what
    // excludes it.
    engine_->containerTimes = {{"dated", FileTime("2026-12-01T10:00:00Z")}, {"", 1}};
    const TCertInfo qualified = Certificate("Q", "u1", true);
    const TCertInfo other = Certificate("S", "u1", false);
    // The qualified lookup's script is missing (404).
    Check(server_->Url("nothing-here"), server_->Url("sc-works"), {qualified, other});
    EXPECT_EQ(LogCount("CallWebScript():TXMLInetTransfer error: -3"), 1u);
    // The provider is listed once, for the one lookup that failed.
    EXPECT_EQ(engine_->listedProviders, std::vector<std::string>{"Microsoft Base Smart Card Crypto Provider"});
    ASSERT_EQ(watcher_->GetWork().pendingContainers.size(), 1u);
    const std::vector<TNextCertState> states = States(qualified);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].fromCard, 1u);
    EXPECT_EQ(states[0].containerName, "dated");
    EXPECT_EQ(states[0].containerTime, FileTime("2026-12-01T10:00:00Z"));
    // This kind's lookup answered, though with no requests, so the container recorded for the
    // qualified kind must not appear here.
    EXPECT_TRUE(States(other).empty());
}

TEST_F(TCheckSubsequentRequestThreadTest, OnlyUsableRequestsOfTheSameHolderAndKindAreReported) {
    // Of these eight, 1 is rejected, 2 is issued but revoked, 5 names no holder, 6 belongs to u2,
    // the seventh has no request number and 7 has no serial number. That leaves 3, in process, and
    // 4, issued and valid, in the order of the answer.
    server_->Answer("mixed-qc", Answer(Next("1", "rejected", "u1") + Next("2", "cert_issued", "u1", "revoked", "0A") +
                                       Next("3", "in_process", "u1") + Next("4", "cert_issued", "u1", "valid", "0B") +
                                       Next("5", "cert_issued", "", "valid", "0C") + Next("6", "in_process", "u2") +
                                       Next("", "in_process", "u1") + Next("7", "cert_issued", "u1", "valid", "")));
    // A new request is neither in process nor issued, yet it counts as usable: it is reported with
    // inProcess at 0.
    server_->Answer("mixed-sc", Answer(Next("8", "new", "u1")));
    const TCertInfo qualified = Certificate("Q", "u1", true);
    const TCertInfo other = Certificate("S", "u1", false);
    Check(server_->Url("mixed-qc"), server_->Url("mixed-sc"), {qualified, other});
    EXPECT_TRUE(watcher_->HasResults());
    EXPECT_TRUE(watcher_->GetWork().pendingContainers.empty());

    const std::vector<TNextCertState> states = States(qualified);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].requestId, "3");
    EXPECT_EQ(states[0].inProcess, 1u);
    EXPECT_EQ(states[1].requestId, "4");
    EXPECT_EQ(states[1].certIssued, 1u);
    EXPECT_EQ(states[1].issuedAndValid, 1u);
    EXPECT_EQ(states[1].serialNumber, "0B");
    EXPECT_EQ(states[1].userId, "u1");
    EXPECT_EQ(states[1].notAfter, FileTime("2029-01-01T00:00:00Z"));

    const std::vector<TNextCertState> otherStates = States(other);
    ASSERT_EQ(otherStates.size(), 1u);
    EXPECT_EQ(otherStates[0].requestId, "8");
    EXPECT_EQ(otherStates[0].inProcess, 0u);
    EXPECT_TRUE(States(Certificate("S", "u2", false)).empty());
    // A certificate without a holder matches nothing, not even a request whose holder is empty as
    // well.
    EXPECT_TRUE(States(Certificate("S", "", false)).empty());
}

TEST_F(TCheckSubsequentRequestThreadTest, AServerErrorIsLoggedAndTurnsToTheCard) {
    // The exchange itself succeeds here; it is the script's answer that reports error 9, and this
    // counts as a failed lookup just like a missing script.
    server_->Answer("qc-error", CertScriptServer::Error("getcertinfo", 9, "Busy"));
    engine_->keys = {CertEngineDouble::KeyOf({}, "dated", "R", "Qel Starcos 3", "P")};
    engine_->containerTimes = {{"dated", 7}};
    const TCertInfo qualified = Certificate("Q", "u1", true);
    Check(server_->Url("qc-error"), "", {qualified});
    EXPECT_EQ(LogCount("CallWebScript():ProcessAnswer error: 1120 9: Busy"), 1u);
    // The other lookup has no address: it failed as well.
    ASSERT_EQ(watcher_->GetWork().pendingContainers.size(), 2u);
    EXPECT_EQ(States(qualified).size(), 1u);
    // This certificate was not in the list that was checked. A container finding is matched
    // without it, since the card does not tell which certificate a new container follows.
    EXPECT_EQ(States(Certificate("S", "u1", false)).size(), 1u);
}

TEST_F(TCheckSubsequentRequestThreadTest, ResultsAreReadOnlyAfterTheEndAndANewCheckLeavesALateThreadAlone) {
    std::promise<void> gate;
    // With both addresses empty the lookups fail at once and the thread goes on to list the card,
    // where it waits for the gate.
    engine_->enumGate = gate.get_future().share();
    engine_->keys = {CertEngineDouble::KeyOf({}, "dated", "R", "Qel Starcos 3", "P")};
    engine_->containerTimes = {{"dated", 7}};
    watcher_->SetParameters("P", "", "");
    watcher_->SetCertificates({Certificate("Q", "u1", true)});
    ASSERT_TRUE(watcher_->Start(false));
    ASSERT_TRUE(watcher_->WaitStarted(kDeadlineMs));
    // A short wait is enough, as the thread cannot pass the gate until the test opens it.
    EXPECT_FALSE(watcher_->WaitEnded(50));
    EXPECT_FALSE(watcher_->HasResults());
    std::vector<TNextCertState> states;
    EXPECT_FALSE(watcher_->GetRequestStates(Certificate("Q", "u1", true), states));

    // The owner timed out; its next check must not touch the lists of the
    // thread that still runs, nor take that thread's findings for its own.
    watcher_->ClearResults();
    // These settings are for the next check and are made while the first thread is still held, so
    // they must go into lists of their own.
    watcher_->SetParameters("P", server_->Url("late-qc"), "");
    watcher_->SetCertificates({Certificate("S", "u1", false)});
    gate.set_value();
    ASSERT_TRUE(watcher_->WaitEnded(kDeadlineMs));
    // The late thread has ended, but its end must not move the phase to kDone: the check now set
    // up has not been started.
    EXPECT_EQ(watcher_->GetPhase(), TCheckSubsequentRequestThread::kCleared);
    EXPECT_FALSE(watcher_->HasResults());

    // Once that thread has ended, the check runs with what was set for it.
    engine_->enumGate = {};
    ASSERT_TRUE(watcher_->Start(false));
    ASSERT_TRUE(watcher_->WaitEnded(kDeadlineMs));
    EXPECT_EQ(watcher_->GetPhase(), TCheckSubsequentRequestThread::kDone);
    // Q comes from the first thread and S from the second, so the late thread kept its own list
    // although S had been set before it went on.
    EXPECT_EQ(engine_->selectedFor, (std::vector<std::string>{"Q", "S"}));
    EXPECT_EQ(States(Certificate("S", "u1", false)).size(), 1u);
}

TEST_F(TCheckSubsequentRequestThreadTest, TheOwnerMayGoWhileTheThreadRuns) {
    // The shared future keeps the state behind the gate alive, so the promise may leave scope
    // before the thread has read it.
    std::promise<void> gate;
    engine_->enumGate = gate.get_future().share();
    watcher_->SetParameters("P", "", "");
    watcher_->SetCertificates({Certificate("Q", "u1", true)});
    ASSERT_TRUE(watcher_->Start(false));
    ASSERT_TRUE(watcher_->WaitStarted(kDeadlineMs));
    // This must return while the gate is still closed; a destructor that joined the thread would
    // wait here for ever.
    watcher_.reset();
    // The body ends with its own share of the lists and of the engine.
    engine_.reset();
    gate.set_value();
}

} // namespace
