// The engine's renewal state of a certificate without states of its own
// takes what the watcher of follow-up requests learnt from the authority.
#include "CertScriptServer.h"
#include "../RegistrySandbox.h"

#include "platform/FileTime.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// FILETIME counts steps of 100 ns, so a day is 86,400 seconds times 10,000,000 steps.
constexpr int64_t kWatcherDay = 864000000000LL;
constexpr int64_t kWatcherHour = kWatcherDay / 24;
constexpr uint32_t kWatcherDeadlineMs = 10000;

// The extra hour keeps the remaining time above the full number of days while the test runs. With
// days = 10 the record ends in 10 days and 1 hour, so the engine still counts 10 a few moments
// later.
TCertInfo EndingFor(int64_t days, const std::string& userId) {
    TCertInfo record;
    record.pem = "PEM of " + userId;
    record.userId = userId;
    record.subjectName = "Jana Novak";
    record.notBefore = static_cast<uint64_t>(qelwin::FileTimeNowUtc() - 400 * kWatcherDay);
    record.notAfter = static_cast<uint64_t>(qelwin::FileTimeNowUtc() + days * kWatcherDay + kWatcherHour);
    return record;
}

TEST(RenewalWatcher, AnIssuedFollowUpKnownToTheWatcherEndsTheNotice) {
    StartLog();
    RegistrySandbox sandbox;
    TResource::GetInstance()->SetLanguage(2);
    CertScriptServer server;
    // Only holder u9 gets a follow-up here, issued and valid; u8 is left out of the answer.
    server.Answer("sc", CertScriptServer::Ok("getcertinfo",
                                             "<CertificateInfo><NextCertificate><ReqID state=\"cert_issued\">31</ReqID>"
                                             "<UserID>u9</UserID><Certificate state=\"valid\"><SN>0A</SN>"
                                             "<NotBefore>2026-01-01T00:00:00Z</NotBefore>"
                                             "<NotAfter>2099-01-01T00:00:00Z</NotAfter></Certificate>"
                                             "</NextCertificate></CertificateInfo>"));
    TSigner engine;
    // Ten days left lie inside the notice limit of 21 and outside the warning limit of 7, so a
    // certificate without a follow-up gives a notice but no warning.
    engine.SetCertDaysToExpireNotice(21);
    engine.SetCertDaysToExpireWarning(7);
    const TCertInfo renewed = EndingFor(10, "u9");
    const TCertInfo other = EndingFor(10, "u8");
    TCheckSubsequentRequestThread& watcher = engine.SubsequentRequests();
    watcher.ClearResults();
    watcher.SetParameters("Microsoft Base Smart Card Crypto Provider", server.Url("qc"), server.Url("sc"));
    watcher.SetCertificates({renewed, other});
    ASSERT_TRUE(watcher.Start(false));
    ASSERT_TRUE(watcher.WaitEnded(kWatcherDeadlineMs));

    int32_t days = 0;
    int32_t renewal = 0;
    // Both flags start as true, so the false values checked below must have been written by the
    // call.
    bool notice = true;
    bool warning = true;
    EXPECT_FALSE(engine.IsRenewalRequired(renewed, days, renewal, notice, warning));
    EXPECT_EQ(days, 10);
    // Counted to 2099, the result stays above 10000 days (about 27 years) until 2071.
    EXPECT_GT(renewal, 10000) << "the follow-up's own end counts";
    EXPECT_FALSE(notice);
    EXPECT_FALSE(warning);
    // Another holder's certificate has no follow-up: the notice stays.
    EXPECT_TRUE(engine.IsRenewalRequired(other, days, renewal, notice, warning));
    // Without a follow-up the renewal count falls back to the certificate's own 10 days.
    EXPECT_EQ(renewal, 10);
    EXPECT_TRUE(notice);
    EXPECT_FALSE(warning);
}

} // namespace
