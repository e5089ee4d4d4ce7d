/*
 * Tests chain building under rules based on proof of existence (POE): each certificate and CRL
 * counts from the time the store says it was known. PoeFixture holds a small PKI with keys, so
 * that CRLs can be made with exact dates and revoked serials. A test records the POEs first, then
 * calls BuildWithPOE with a validation time and compares the error number, the number of elements
 * and the CRLs attached to them. Most times are offsets from the fixed T, so results do not depend
 * on the day of the run, except where a time of 0 or a fetched CRL brings in the current clock.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/CryptException.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/X509Chain.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

constexpr CryptTime T = 1750000000; // 2025-06-15, inside every validity of the chain

// Hands out one prepared CRL and counts the requests. Only the three-argument call counts; the
// short form returns an empty CRL and leaves the counter alone.
class OneCrlClient : public CrlClient {
public:
    X509Crl crl;
    int calls = 0;
    X509Crl GetCrl(const X509Certificate&) override { return X509Crl(); }
    X509Crl GetCrl(const X509Certificate&, CryptTime, const X509Certificate&) override
    {
        ++calls;
        return crl;
    }
};

// root (trusted) -> inter (extra) -> leaf; CRLs made with exact times.
struct PoeFixture {
    // The policy refers to these two stores by address and the destructor frees the raw OpenSSL
    // objects, so a fixture must not be copied or moved.
    X509MemoryStore trust;
    X509MemoryStore extra;
    X509ChainPolicy policy;
    ValidationDataStore poe;
    X509* root = LoadCert(PkiFile("chain/root.pem"));
    EVP_PKEY* rootKey = LoadKey(PkiFile("chain/root.key"));
    X509* inter = LoadCert(PkiFile("chain/inter.pem"));
    EVP_PKEY* interKey = LoadKey(PkiFile("chain/inter.key"));

    PoeFixture()
    {
        trust.AddCertificate(ChainCert("root.pem"));
        extra.AddCertificate(ChainCert("inter.pem"));
        // Only supplied data is used by default. The test with a CRL client sets 5, which is this
        // bit plus the fetch bit 1.
        policy.SetChainBuildMode(4);
        policy.SetRevocationMode(X509ChainPolicy::revCrl);
        policy.SetTrustStore(&trust);
        policy.SetExtraStore(&extra);
    }
    ~PoeFixture()
    {
        X509_free(root);
        X509_free(inter);
        EVP_PKEY_free(rootKey);
        EVP_PKEY_free(interKey);
    }
    static CrlSpec Current(std::vector<CrlEntrySpec> entries = {})
    {
        CrlSpec spec;
        // Issued an hour before T and valid for 30 days after it, so the CRL is current at T and
        // at the slightly later times used below.
        spec.thisUpdate = T - 3600;
        spec.nextUpdate = T + 30 * 86400;
        spec.entries = std::move(entries);
        return spec;
    }
    // MakeCrl returns a new object, and X509TakeOver makes the wrapper responsible for freeing it.
    X509Crl InterCrl(const CrlSpec& spec) { return X509Crl(MakeCrl(inter, interKey, spec), X509TakeOver); }
    X509Crl RootCrl(const CrlSpec& spec) { return X509Crl(MakeCrl(root, rootKey, spec), X509TakeOver); }
    void Poe(const std::string& cert, CryptTime time) { poe.AddCertificate(ChainCert(cert), &time); }
    void Poe(const X509Crl& crl, CryptTime time) { poe.AddCrl(crl, &time); }
    // Every object of a valid leaf path with a POE at T - 1000.
    void Complete(const std::string& leaf)
    {
        // The common time lies before T, so at the validation time each of these objects was
        // already known.
        Poe(leaf, T - 1000);
        Poe("inter.pem", T - 1000);
        Poe(InterCrl(Current()), T - 1000);
        Poe(RootCrl(Current()), T - 1000);
    }
};

// Both serials have the same value without clashing, because serials are unique per issuer only.
// In a CRL of the root the number means the intermediate, in a CRL of the intermediate it means
// the revoked leaf.
constexpr long kInterSerial = 0x1001;   // second certificate of the root
constexpr long kRevokedSerial = 0x1001; // "revoked.pem" of the intermediate

TEST(X509ChainPoe, OutcomesOfTheProofOfExistenceRules)
{
    // A failure message prints the setup as its position in this list, so 0 is Full and 6 is
    // InterPoeAfterRoot.
    enum Setup { Full, NoLeafPoe, NoInterCrl, CrlPoeBeforeIssuer, LeafRevokedEarlier, LeafRevokedLater, InterPoeAfterRoot };
    const struct {
        Setup setup;
        const char* leaf;
        int code;
        size_t elements;
    } rows[] = {
        {Full, "good.pem", 0, 3},
        {NoLeafPoe, "good.pem", 167, 0},
        {NoInterCrl, "good.pem", 147, 3},
        {CrlPoeBeforeIssuer, "good.pem", 147, 3},
        {LeafRevokedEarlier, "revoked.pem", 149, 3},
        {LeafRevokedLater, "revoked.pem", 0, 3},
        {InterPoeAfterRoot, "good.pem", 146, 0}, // the intermediate is dropped; no other path
    };
    for (const auto& row : rows) {
        // A new fixture for each row keeps the POEs of one case from helping the next.
        PoeFixture f;
        f.policy.SetRevocationOption(0); // does not switch the CRL rule off here
        switch (row.setup) {
        case Full:
            f.Complete(row.leaf);
            break;
        case NoLeafPoe:
            f.Poe("inter.pem", T - 1000);
            f.Poe(f.InterCrl(PoeFixture::Current()), T - 1000);
            break;
        // The path itself is complete, which is why three elements remain, but nothing tells the
        // state of the leaf.
        case NoInterCrl:
            f.Poe(row.leaf, T - 1000);
            f.Poe("inter.pem", T - 1000);
            f.Poe(f.RootCrl(PoeFixture::Current()), T - 1000);
            break;
        case CrlPoeBeforeIssuer:
            f.Poe(row.leaf, T - 1000);
            f.Poe("inter.pem", T - 1000);
            // A CRL cannot have been known before its issuer was, so this one is not used and the
            // result is the same as without it.
            f.Poe(f.InterCrl(PoeFixture::Current()), 1500000000); // 2017, before the intermediate
            f.Poe(f.RootCrl(PoeFixture::Current()), T - 1000);
            break;
        case LeafRevokedEarlier:
        case LeafRevokedLater:
            f.Poe(row.leaf, T - 1000);
            f.Poe("inter.pem", T - 1000);
            // The validation time is T. A revocation at T - 7200 is already in force and gives
            // 149; one at T + 1 is still in the future, so the leaf passes.
            f.Poe(f.InterCrl(PoeFixture::Current({{kRevokedSerial, row.setup == LeafRevokedEarlier ? T - 7200 : T + 1, 1}})),
                  T - 1000);
            f.Poe(f.RootCrl(PoeFixture::Current()), T - 1000);
            break;
        case InterPoeAfterRoot:
            f.Poe(row.leaf, T - 1000);
            // By the time the intermediate is proven to exist its root has expired, so the root
            // can no longer vouch for it.
            f.Poe("inter.pem", ChainCert("root.pem").GetNotAfter() + 1);
            break;
        }
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert(row.leaf), T, &f.poe); }), row.code) << row.setup;
        EXPECT_EQ(chain.GetElementCount(), row.elements) << row.setup;
        EXPECT_EQ(chain.GetInnerException().IsSet(), row.code != 0) << row.setup;
        // A revoked leaf still has its CRL attached, so a caller can show what the refusal is
        // based on.
        if (row.code == 0 || row.code == 149) {
            EXPECT_NE(chain.GetElement(0).GetCrl().GetX509Crl(), nullptr) << row.setup;
            EXPECT_NE(chain.GetElement(1).GetCrl().GetX509Crl(), nullptr) << row.setup;
            EXPECT_EQ(chain.GetElement(2).GetCrl().GetX509Crl(), nullptr) << "the root needs none";
        }
    }
}

TEST(X509ChainPoe, RevokedIssuerBeforeTheLeafExisted)
{
    // The intermediate is revoked at R; the leaf is known only from after R.
    const CryptTime R = T;
    PoeFixture f;
    // The leaf is first known 100 seconds after its issuer was revoked. It may have been issued
    // after the revocation, so the path is refused with 164 and not treated as an ordinary
    // revocation.
    f.Poe("good.pem", R + 100);
    f.Poe("inter.pem", T - 5000);
    f.Poe(f.InterCrl(PoeFixture::Current()), T - 1000);
    f.Poe(f.RootCrl(PoeFixture::Current({{kInterSerial, R, 1}})), T - 1000);
    X509Chain chain(&f.policy);
    const int code = CodeOf([&] { chain.BuildWithPOE(ChainCert("good.pem"), R + 200, &f.poe); });
    EXPECT_EQ(code, 164) << "the same path is not built again and again";

    // Known from before R, the leaf counts as revoked from R on.
    PoeFixture g;
    g.Poe("good.pem", R - 100);
    g.Poe("inter.pem", T - 5000);
    g.Poe(g.InterCrl(PoeFixture::Current()), T - 1000);
    g.Poe(g.RootCrl(PoeFixture::Current({{kInterSerial, R, 1}})), T - 1000);
    X509Chain second(&g.policy);
    // The leaf was known 100 seconds before R, so the refusal is a plain 149: validation takes
    // place at R + 200, when the issuer's revocation already counts.
    EXPECT_EQ(CodeOf([&] { second.BuildWithPOE(ChainCert("good.pem"), R + 200, &g.poe); }), 149);
}

TEST(X509ChainPoe, PathFoundAfterAnEarlierRefusalStillEndsInIt)
{
    // deep -> sub -> inter -> root, and sub's twin (same name and key)
    // certified by the root. The intermediate is revoked at R and sub is
    // known only from after R: that path ends in 164 and sub is left out;
    // the path through the twin then passes, and the build still ends in 164.
    const CryptTime R = T;
    PoeFixture f;
    f.extra.AddCertificate(ChainCert("sub.pem"));
    f.extra.AddCertificate(ChainCert("subx.pem"));
    // The twin has the same name and key, so a single CRL signed with this key serves both
    // certificates.
    X509* sub = LoadCert(PkiFile("chain/sub.pem"));
    EVP_PKEY* subKey = LoadKey(PkiFile("chain/sub.key"));
    f.Poe("deep.pem", T - 1000);
    // This one date makes the longer path fail; the twin is known from T - 1000.
    f.Poe("sub.pem", R + 100);
    f.Poe("subx.pem", T - 1000);
    f.Poe("inter.pem", T - 5000);
    f.Poe(X509Crl(MakeCrl(sub, subKey, PoeFixture::Current()), X509TakeOver), T - 1000);
    f.Poe(f.InterCrl(PoeFixture::Current()), T - 1000);
    f.Poe(f.RootCrl(PoeFixture::Current({{kInterSerial, R, 1}})), T - 1000);
    X509Chain chain(&f.policy);
    // The first refusal is remembered, and the good path found afterwards does not replace it.
    EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("deep.pem"), R + 200, &f.poe); }), 164);
    ASSERT_EQ(chain.GetElementCount(), 3u) << "the second path was found and checked";
    // Element 1 lies directly above the leaf. Finding the twin there shows that the chain holds
    // the second path and not the refused one.
    EXPECT_TRUE(chain.GetElement(1).GetCertificate().Equals(ChainCert("subx.pem")));
    EXPECT_NE(chain.GetElement(0).GetCrl().GetX509Crl(), nullptr);
    EXPECT_NE(chain.GetElement(1).GetCrl().GetX509Crl(), nullptr);

    // Without the later-known certificate the twin's path alone passes.
    PoeFixture g;
    g.extra.AddCertificate(ChainCert("subx.pem"));
    g.Poe("deep.pem", T - 1000);
    g.Poe("subx.pem", T - 1000);
    g.Poe(X509Crl(MakeCrl(sub, subKey, PoeFixture::Current()), X509TakeOver), T - 1000);
    // The CRL still lists the intermediate, but that certificate is not on this path, so the entry
    // has no effect.
    g.Poe(g.RootCrl(PoeFixture::Current({{kInterSerial, R, 1}})), T - 1000);
    X509Chain alone(&g.policy);
    EXPECT_EQ(CodeOf([&] { alone.BuildWithPOE(ChainCert("deep.pem"), R + 200, &g.poe); }), 0);
    // These two are not part of a fixture and are used for both halves of the test, so they are
    // freed by hand at the end.
    X509_free(sub);
    EVP_PKEY_free(subKey);
}

// Two CRLs of the intermediate with POEs; the newer lists "revoked.pem".
TEST(X509ChainPoe, NewestCrlDecidesWhateverTheOrder)
{
    // Runs both insertion orders. If the first CRL found were simply used, the older one would let
    // the revoked leaf pass when it was stored first.
    for (const bool newerFirst : {false, true}) {
        PoeFixture f;
        f.Poe("revoked.pem", T - 1000);
        f.Poe("inter.pem", T - 1000);
        CrlSpec older = PoeFixture::Current();
        // The older CRL has both an earlier date and a lower number, so the test does not tell
        // which of the two decides. Both CRLs are still current at T.
        older.thisUpdate = T - 2 * 86400;
        older.number = 20;
        CrlSpec newer = PoeFixture::Current({{kRevokedSerial, T - 7200, 1}});
        newer.number = 21;
        const X509Crl olderCrl = f.InterCrl(older);
        const X509Crl newerCrl = f.InterCrl(newer);
        f.Poe(newerFirst ? newerCrl : olderCrl, T - 1000);
        f.Poe(newerFirst ? olderCrl : newerCrl, T - 1000);
        f.Poe(f.RootCrl(PoeFixture::Current()), T - 1000);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("revoked.pem"), T, &f.poe); }), 149) << newerFirst;
        ASSERT_EQ(chain.GetElementCount(), 3u);
        EXPECT_TRUE(chain.GetElement(0).GetCrl().Equals(newerCrl)) << newerFirst;
    }
}

TEST(X509ChainPoe, ClientCrlIsKeptInTheStoreAfterARevocation)
{
    PoeFixture f;
    // 5 is the supplied-data bit 4 plus the fetch bit 1, so the client may be asked when the store
    // has no suitable CRL.
    f.policy.SetChainBuildMode(5);
    OneCrlClient client;
    const ByteArray der = f.InterCrl(PoeFixture::Current({{kRevokedSerial, T - 7200, 1}})).Export();
    client.crl = X509Crl(der.data(), static_cast<int>(der.size())); // as fetched: decoded from DER
    f.policy.SetCrlClient(&client);
    // Taken before the build, as the lower limit for the time recorded with the fetched CRL.
    const CryptTime before = static_cast<CryptTime>(std::time(nullptr));
    f.Poe("revoked.pem", T - 1000);
    f.Poe("inter.pem", T - 1000);
    // A fetched CRL exists from now on, so the intermediate is judged now.
    CrlSpec rootSpec = PoeFixture::Current();
    // The usual end of T + 30 days would not do for a check made at the current time, so this CRL
    // has to run on from today.
    rootSpec.nextUpdate = before + 30 * 86400;
    f.Poe(f.RootCrl(rootSpec), T - 1000);
    X509Chain chain(&f.policy);
    EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("revoked.pem"), T, &f.poe); }), 149);
    // One request only, for the leaf; the CRL for the intermediate was found in the store.
    EXPECT_EQ(client.calls, 1);
    CryptTime poe = 0;
    // The CRL is kept although the build ended in a revocation error, and its POE is the time of
    // fetching, not the validation time T.
    ASSERT_TRUE(f.poe.FindCrl(client.crl.GetX509Crl(), poe));
    EXPECT_GE(poe, before);

    // Without the fetch bit the client is not asked.
    PoeFixture g;
    OneCrlClient unused;
    unused.crl = client.crl;
    g.policy.SetCrlClient(&unused);
    g.Poe("revoked.pem", T - 1000);
    g.Poe("inter.pem", T - 1000);
    X509Chain other(&g.policy);
    // The policy keeps its default mode 4, so the missing CRL is reported as 147 even though a
    // client is set.
    EXPECT_EQ(CodeOf([&] { other.BuildWithPOE(ChainCert("revoked.pem"), T, &g.poe); }), 147);
    EXPECT_EQ(unused.calls, 0);
}

TEST(X509ChainPoe, AnchorsLoopsAndParameters)
{
    {
        PoeFixture f; // a self-signed anchor alone: no POE and no CRL needed
        f.policy.SetPurpose(X509_PURPOSE_ANY); // a CA certificate is no signer
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("root.pem"), 0, &f.poe); }), 0);
        EXPECT_EQ(chain.GetElementCount(), 1u);
        EXPECT_GT(chain.GetValidationTime(), T) << "0 means now";
    }
    {
        PoeFixture f; // the leaf existed only after its issuer expired: it cannot be left out
        // A certificate higher up that breaks the order is dropped and another path is tried. The
        // leaf is the thing being validated, so the build ends in 167.
        f.Poe("good.pem", ChainCert("inter.pem").GetNotAfter() + 1);
        f.Poe("inter.pem", T - 1000);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("good.pem"), T, &f.poe); }), 167);
    }
    {
        PoeFixture f; // nextUpdate equal to the validation time is not current
        f.Complete("good.pem");
        CrlSpec spec = PoeFixture::Current();
        // The end date is exclusive: checked at T the CRL is out of date, one second earlier it is
        // still accepted.
        spec.nextUpdate = T;
        ValidationDataStore other;
        X509Chain chain(&f.policy);
        const X509Crl crl = f.InterCrl(spec);
        EXPECT_FALSE(chain.IsCrlSuitableWithPOE(crl.GetX509Crl(), ChainCert("good.pem"), ChainCert("inter.pem"), T,
                                                nullptr, nullptr));
        EXPECT_TRUE(chain.IsCrlSuitableWithPOE(crl.GetX509Crl(), ChainCert("good.pem"), ChainCert("inter.pem"), T - 1,
                                               nullptr, nullptr));
        EXPECT_FALSE(chain.IsCrlSuitableWithPOE(crl.GetX509Crl(), ChainCert("good.pem"), ChainCert("root.pem"), T - 1,
                                                nullptr, nullptr))
            << "signed by another key";
        // A given store must hold a POE for the CRL. The calls above pass null instead, which
        // leaves that condition out.
        EXPECT_FALSE(chain.IsCrlSuitableWithPOE(crl.GetX509Crl(), ChainCert("good.pem"), ChainCert("inter.pem"), T - 1,
                                                &other, nullptr))
            << "no POE in a given store";
    }
    {
        PoeFixture f; // a set-up that failed leaves no store to build on
        f.Complete("good.pem");
        // Without a trust store the set-up step fails with 102. The single steps called afterwards
        // give 101, because they need the store that the set-up would have made.
        f.policy.SetTrustStore(nullptr);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("good.pem"), T, &f.poe); }), 102);
        EXPECT_EQ(CodeOf([&] { chain.BuildChainWithPOE(ChainCert("good.pem"), &f.poe); }), 101);
        EXPECT_EQ(CodeOf([&] { chain.BuildSolveWithPOE(ChainCert("good.pem"), &f.poe); }), 101);
        // Repeating the full build gives 102 again, so the earlier failure left nothing behind
        // that lets it get further.
        EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("good.pem"), T, &f.poe); }), 102);
        f.policy.SetRevocationOption(0); // no search builds a path first
        EXPECT_EQ(CodeOf([&] { chain.BuildSolve(ChainCert("good.pem")); }), 101);
    }
    {
        PoeFixture f;
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.BuildWithPOE(ChainCert("good.pem"), T, nullptr); }), 102);
        // A chain can be created without a policy; the error comes only when it is asked to build.
        X509Chain unattached(nullptr);
        EXPECT_EQ(CodeOf([&] { unattached.BuildWithPOE(ChainCert("good.pem"), T, &f.poe); }), 102);
    }
}

} // namespace
