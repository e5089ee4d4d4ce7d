/*
 * Checks the starting values of a chain policy and how it answers to changes. One shared helper
 * runs on a fresh policy and again after a reset, so both ways must lead to the same values.
 * Purposes outside the accepted range are ignored, and caution periods are looked up by key with a
 * default to fall back on.
 */
#include "crypt2/X509ChainPolicy.h"
#include "crypt2/X509Store.h"

#include <gtest/gtest.h>

using namespace QelCrypt2Lib;

namespace {

void ExpectDefaults(const X509ChainPolicy& p)
{
    EXPECT_EQ(p.GetRevocationOption(), 2);
    EXPECT_EQ(p.GetRevocationMode(), X509ChainPolicy::revCrl);
    EXPECT_EQ(p.GetChainBuildMode(), 5u);
    // Seven switches share one condition, so a failure says that some switch is on but not which
    // one.
    EXPECT_FALSE(p.GetCheckRevocationThisUpdate() || p.GetForceGetCrlAfterTimeUsage() || p.GetPreferCrl() ||
                 p.GetPolicyCheck() || p.GetRequireExplicitPolicy() || p.GetInhibitPolicyMapping() ||
                 p.GetInhibitAnyPolicy());
    EXPECT_EQ(p.GetPurpose(), 4);
    EXPECT_EQ(p.GetMaxPathLength(), -1);
    EXPECT_EQ(p.GetMaxOcspResponseAge(), -1);
    EXPECT_TRUE(p.GetCautionPeriods().empty());
    EXPECT_TRUE(p.GetAcceptablePolicies().empty());
    EXPECT_TRUE(p.GetDefaultCautionPeriod().IsZero());
    EXPECT_EQ(p.GetTrustStore(), nullptr);
    EXPECT_EQ(p.GetExtraStore(), nullptr);
    EXPECT_EQ(p.GetCrlClient(), nullptr);
    EXPECT_EQ(p.GetOcspClient(), nullptr);
    EXPECT_EQ(p.GetCrlVerifyCallback(), nullptr);
    EXPECT_EQ(p.GetOcspVerifyCallback(), nullptr);
}

TEST(X509ChainPolicy, DefaultsAndReset)
{
    X509ChainPolicy policy;
    ExpectDefaults(policy);
    X509MemoryStore store;
    policy.SetTrustStore(&store);
    policy.SetRevocationMode(X509ChainPolicy::revOcsp);
    policy.SetPreferCrl(true);
    policy.AddCautionPeriod("ab", CautionPeriod{0, 0, 0, 1});
    policy.AddAcceptablePolicy("1.2.3");
    policy.SetCrlVerifyCallback([](const X509Certificate&, const X509Crl&, CryptTime, const CautionPeriod&) { return 0; });
    // Taken while the policy holds changed values, so the last check shows whether Reset on the
    // source reaches into the copy. The store itself is not duplicated: both policies point at the
    // same one.
    const X509ChainPolicy copy(policy);
    EXPECT_EQ(copy.GetTrustStore(), &store);
    EXPECT_EQ(copy.GetCautionPeriods().size(), 1u);
    policy.Reset();
    ExpectDefaults(policy);
    EXPECT_EQ(copy.GetRevocationMode(), X509ChainPolicy::revOcsp) << "the copy is its own";
}

TEST(X509ChainPolicy, PurposeAndCautionPeriods)
{
    X509ChainPolicy policy;
    // The rows share one policy and must stay in order: 10 and -1 are refused and leave the 9 set
    // by the first row in place.
    const struct {
        int32_t set;
        int32_t kept;
    } purposes[] = {{9, 9}, {10, 9}, {-1, 9}, {0, 0}, {4, 4}};
    for (const auto& p : purposes) {
        policy.SetPurpose(p.set);
        EXPECT_EQ(policy.GetPurpose(), p.kept) << p.set;
    }
    // The four numbers are seconds, minutes, hours and days, so {1, 2, 3, 0} gives 1 + 120 + 10800
    // = 10921.
    EXPECT_EQ((CautionPeriod{0, 0, 0, 1}.GetSeconds()), 86400);
    EXPECT_EQ((CautionPeriod{1, 2, 3, 0}.GetSeconds()), 1 + 120 + 3 * 3600);
    EXPECT_EQ(CautionPeriod().GetSeconds(), 0);
    policy.SetDefaultCautionPeriod(CautionPeriod{0, 5, 0, 0});
    // No entry has this key, so the default of five minutes is returned.
    EXPECT_EQ(policy.GetCautionPeriod("none").GetSeconds(), 300);
    policy.AddCautionPeriod("k", CautionPeriod());
    policy.AddCautionPeriod("k", CautionPeriod{0, 0, 1, 0});
    EXPECT_TRUE(policy.GetCautionPeriod("k").IsZero()) << "the first matching entry, even all zero";
}

} // namespace
