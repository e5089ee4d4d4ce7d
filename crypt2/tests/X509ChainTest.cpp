/*
 * Builds certificate chains from a test PKI and checks the error codes, the chain elements and the
 * revocation data kept with them. A fixture holds the stores and the policy, and a chain reads
 * that policy through a pointer, so the fixture has to outlive the chain. Revocation data comes
 * from PKI files, from CRLs and OCSP answers made with chosen times, or from fake fetch clients.
 * Some verdicts are also compared with those of the openssl command line. Across the tests 149
 * means revoked and 147 means that no usable revocation data was found.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/CryptException.h"
#include "crypt2/OcspException.h"
#include "crypt2/X509Chain.h"

#include <ocsp/OcspError.h>

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {




// Root as the trust anchor; what the extra store holds is up to the test.
struct Fixture {
    // The policy below stores the addresses of these two stores, so they are declared first and
    // destroyed after it.
    X509MemoryStore trust;
    X509MemoryStore extra;
    X509ChainPolicy policy;
    // Passing false leaves the issuer of the leaf out of both stores, which makes the path
    // impossible to complete and leads to 146.
    Fixture(bool intermediate = true)
    {
        trust.AddCertificate(ChainCert("root.pem"));
        if (intermediate)
            extra.AddCertificate(ChainCert("inter.pem"));
        policy.SetChainBuildMode(4); // supplied validation data only
        policy.SetTrustStore(&trust);
        policy.SetExtraStore(&extra);
    }
    // Each call makes a new chain, so nothing carries over from one build to the next except the
    // policy and the stores.
    int Build(const std::string& leaf, CryptTime time)
    {
        X509Chain chain(&policy);
        return CodeOf([&] { chain.Build(ChainCert(leaf), time); });
    }
};

// 0 when `openssl verify` accepts, else its error number.
int OpensslVerify(const std::string& leaf, CryptTime time, bool untrusted, bool crls, bool crlCheck)
{
    // The fixed time makes openssl judge validity at the same moment as the chain under test.
    std::string command = "openssl verify -attime " + std::to_string(time) + " -CAfile " + PkiFile("chain/root.pem");
    if (untrusted)
        command += " -untrusted " + PkiFile("chain/inter.pem");
    // Checks every certificate of the path and not just the leaf, which matches revocation option
    // 2.
    if (crlCheck)
        command += " -crl_check_all";
    if (crls)
        command += " -CRLfile " + PkiFile("chain/inter.crl.pem") + " -CRLfile " + PkiFile("chain/root.crl.pem");
    // Standard error is joined to the output because the search below needs the error text.
    command += " " + PkiFile("chain/" + leaf) + " 2>&1";
    int status = 0;
    const std::string out = RunCommand(command, &status);
    if (status == 0)
        return 0;
    // The marker is six characters long, hence the + 6: from "error 23 at" the conversion reads 23
    // and stops at the space. A failure without a number gives -1, which matches no row of the
    // table.
    const size_t at = out.find("error ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

TEST(X509Chain, PathTableAgreesWithOpensslVerify)
{
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    // Each row goes through the chain and through openssl with the same inputs. The last row has
    // option 0 and no CRLs: revocation is not looked at, so even the revoked leaf is accepted by
    // both.
    const struct {
        const char* leaf;
        bool intermediate;
        bool crls;
        int option;
        int code;
        int opensslError;
    } rows[] = {
        {"good.pem", true, true, 2, 0, 0},
        {"revoked.pem", true, true, 2, 149, X509_V_ERR_CERT_REVOKED},
        {"good.pem", true, false, 2, 147, X509_V_ERR_UNABLE_TO_GET_CRL},
        {"expired.pem", true, true, 2, 118, X509_V_ERR_CERT_HAS_EXPIRED},
        {"good.pem", false, true, 2, 146, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"revoked.pem", true, false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        Fixture f(row.intermediate);
        if (row.crls) {
            f.extra.AddCrl(ChainCrl("inter.crl.der"));
            f.extra.AddCrl(ChainCrl("root.crl.der"));
        }
        // Option 0 checks no position, 1 checks the leaf alone, and 2 checks the intermediate as
        // well.
        f.policy.SetRevocationOption(row.option);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert(row.leaf), now); }), row.code) << row.leaf << " option " << row.option;
        EXPECT_EQ(OpensslVerify(row.leaf, now, row.intermediate, row.crls, row.option != 0), row.opensslError)
            << row.leaf;
        // Elements run from the leaf at 0 to the root at 2. With option 2 there are two CRLs for
        // three elements, one for the leaf and one for the intermediate, because the root is the
        // trust anchor.
        if (row.code == 0) {
            ASSERT_EQ(chain.GetElementCount(), 3u);
            EXPECT_TRUE(chain.GetElement(0).GetCertificate().Equals(ChainCert(row.leaf)));
            EXPECT_TRUE(chain.GetElement(2).GetCertificate().Equals(ChainCert("root.pem")));
            EXPECT_EQ(chain.GetElementCrls().size(), row.option == 0 ? 0u : 2u);
            EXPECT_FALSE(chain.GetInnerException().IsSet());
        } else {
            // A failed build must keep its cause on the chain object, not just throw it.
            EXPECT_TRUE(chain.GetInnerException().IsSet());
        }
    }
}

TEST(X509Chain, OcspAnswersInTheExtraStore)
{
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    // The two rows for "unknown.pem" differ in mode alone: an answer of unknown status ends in 147
    // when OCSP is the sole source, but gives way to the CRL when both are allowed.
    const struct {
        const char* leaf;
        const char* response;
        int mode;
        int code;
    } rows[] = {
        {"good.pem", "good.ocsp.der", X509ChainPolicy::revOcsp, 0},
        {"revoked.pem", "revoked.ocsp.der", X509ChainPolicy::revOcsp, 149},
        {"unknown.pem", "unknown.ocsp.der", X509ChainPolicy::revOcsp, 147},
        {"unknown.pem", "unknown.ocsp.der", X509ChainPolicy::revOcspOrCrl, 0}, // the CRL decides
        {"revoked.pem", "revoked.ocsp.der", X509ChainPolicy::revOcspOrCrl, 149},
        {"good.pem", "two.ocsp.der", X509ChainPolicy::revOcsp, 101},
    };
    for (const auto& row : rows) {
        Fixture f;
        f.extra.AddOcspResponse(ChainOcsp(row.response));
        // Added for every row, even those in OCSP mode. The 147 for "unknown.pem" therefore also
        // shows that this mode does not fall back on a CRL that is at hand.
        f.extra.AddCrl(ChainCrl("inter.crl.der"));
        // The store has no revocation data for the intermediate, so checking position 1 too would
        // make the accepted rows fail.
        f.policy.SetRevocationOption(1);
        f.policy.SetRevocationMode(row.mode);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert(row.leaf), now); }), row.code) << row.leaf << " " << row.mode;
        if (row.code == 0 && row.mode == X509ChainPolicy::revOcsp) {
            ASSERT_NE(chain.GetElement(0).GetOcspResponse(), nullptr);
            EXPECT_EQ(chain.GetElement(0).GetCrl().GetX509Crl(), nullptr);
            EXPECT_EQ(chain.GetElement(1).GetOcspResponse(), nullptr) << "only position 0 is checked";
        }
        // The element keeps the source that decided: here the unknown OCSP answer is dropped and
        // the CRL is recorded, the reverse of the block above.
        if (row.mode == X509ChainPolicy::revOcspOrCrl && row.code == 0) {
            EXPECT_EQ(chain.GetElement(0).GetOcspResponse(), nullptr);
            EXPECT_NE(chain.GetElement(0).GetCrl().GetX509Crl(), nullptr);
        }
    }
}

// An answer whose signature does not hold is not taken from the extra
// store: without another source the position has no revocation data.
TEST(X509Chain, AlteredOcspAnswerInTheExtraStoreIsNotUsed)
{
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    // The unaltered round is the control: it proves that the setup accepts the answer, so the 147
    // of the second round is due to the alteration.
    for (const bool altered : {false, true}) {
        Fixture f;
        f.extra.AddOcspResponse(altered ? AlteredChainOcsp("good.ocsp.der") : ChainOcsp("good.ocsp.der"));
        f.policy.SetRevocationOption(1);
        f.policy.SetRevocationMode(X509ChainPolicy::revOcsp);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("good.pem"), now); }), altered ? 147 : 0) << altered;
    }
}

// Inter-level CRLs made with exact times; the root CRL of the test PKI.
struct ExactTimes : Fixture {
    // Both raw pointers belong to this struct and are freed in its destructor, so an object of
    // this type must not be copied.
    X509* inter = LoadCert(PkiFile("chain/inter.pem"));
    EVP_PKEY* interKey = LoadKey(PkiFile("chain/inter.key"));
    // The default revocation option is 2, so the intermediate needs a CRL as well. Without this
    // one the builds would end in 147 whatever the CRL under test says.
    ExactTimes() { extra.AddCrl(ChainCrl("root.crl.der")); }
    ~ExactTimes()
    {
        X509_free(inter);
        EVP_PKEY_free(interKey);
    }
    // The wrapper takes ownership of the new CRL, so there is nothing to free here.
    void AddInterCrl(const CrlSpec& spec) { extra.AddCrl(X509Crl(MakeCrl(inter, interKey, spec), X509TakeOver)); }
};

constexpr CryptTime T = 1750000000; // 2025-06-15, inside every validity

TEST(X509Chain, RevocationAtExactTimes)
{
    const long revokedSerial = 0x1001;
    // A revocation counts from its very second: a date equal to the validation time gives 149,
    // while one second later is still in the future and gives 0.
    for (const CryptTime revokedAt : {T, T + 1}) {
        ExactTimes f;
        CrlSpec spec;
        spec.thisUpdate = T - 3600;
        spec.nextUpdate = T + 10 * 86400;
        spec.entries = {{revokedSerial, revokedAt, 1}};
        f.AddInterCrl(spec);
        EXPECT_EQ(f.Build("revoked.pem", T), revokedAt == T ? 149 : 0) << revokedAt - T;
    }
    {
        ExactTimes f; // issued exactly at the leaf's notBefore: not suitable
        CrlSpec spec;
        // The leaf is not listed and nextUpdate is a day ahead, so the 147 comes from thisUpdate
        // alone. A CRL has to be later than notBefore, not equal to it.
        spec.thisUpdate = ChainCert("good.pem").GetNotBefore();
        spec.nextUpdate = T + 86400;
        f.AddInterCrl(spec);
        EXPECT_EQ(f.Build("good.pem", T), 147);
    }
    {
        ExactTimes f; // removeFromCRL still counts as listed
        CrlSpec spec;
        spec.thisUpdate = T - 3600;
        spec.nextUpdate = T + 86400;
        // The entry is two hours old at the validation time, so its date cannot be what decides;
        // the reason in the last field is the point of this case.
        spec.entries = {{revokedSerial, T - 7200, 8}};
        f.AddInterCrl(spec);
        EXPECT_EQ(f.Build("revoked.pem", T), 149);
    }
    {
        ExactTimes f; // no nextUpdate: never suitable by the nextUpdate rule
        CrlSpec spec;
        spec.thisUpdate = T - 3600;
        f.AddInterCrl(spec);
        EXPECT_EQ(f.Build("good.pem", T), 147);
    }
}

// Two CRLs of the intermediate: the older does not list "revoked.pem", the
// newer does. The newer decides in either store order, as with openssl.
TEST(X509Chain, NewestCrlDecidesWhateverTheOrder)
{
    const long revokedSerial = 0x1001;
    // In the second row the older CRL has the higher number, 30 against 21, and still loses
    // because thisUpdate is compared first. In the third row the times are equal, so number 21
    // wins over 20.
    const struct {
        CryptTime olderThisUpdate;
        long olderNumber;
        CryptTime newerThisUpdate;
        long newerNumber;
        bool comparedWithOpenssl; // openssl keeps the first of equal thisUpdates
    } rows[] = {
        {T - 2 * 86400, 20, T - 3600, 21, true},
        {T - 2 * 86400, 30, T - 3600, 21, true}, // thisUpdate before cRLNumber
        {T - 3600, 20, T - 3600, 21, false},
    };
    for (const auto& row : rows) {
        for (const bool newerFirst : {false, true}) {
            ExactTimes f;
            CrlSpec older;
            older.thisUpdate = row.olderThisUpdate;
            older.nextUpdate = T + 30 * 86400;
            older.number = row.olderNumber;
            // Starting from a copy keeps nextUpdate the same, so the two CRLs differ in
            // thisUpdate, number and entries alone.
            CrlSpec newer = older;
            newer.thisUpdate = row.newerThisUpdate;
            newer.number = row.newerNumber;
            newer.entries = {{revokedSerial, T - 7200, 1}};
            X509Crl crls[2] = {X509Crl(MakeCrl(f.inter, f.interKey, older), X509TakeOver),
                               X509Crl(MakeCrl(f.inter, f.interKey, newer), X509TakeOver)};
            // The first array slot is added to the store first, so swapping the slots reverses the
            // store order.
            if (newerFirst)
                std::swap(crls[0], crls[1]);
            f.extra.AddCrl(crls[0]);
            f.extra.AddCrl(crls[1]);
            f.policy.SetRevocationOption(1);
            X509Chain chain(&f.policy);
            EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("revoked.pem"), T); }), 149)
                << row.newerNumber << " newer first " << newerFirst;
            if (!row.comparedWithOpenssl)
                continue;
            TempDir dir;
            // The files keep the order of the array, so openssl meets the two CRLs in the same
            // order as the store did.
            for (int i = 0; i < 2; ++i) {
                const ByteArray der = crls[i].Export();
                WriteFile(dir.File("crl" + std::to_string(i) + ".der"), std::string(der.begin(), der.end()));
            }
            int status = 0;
            const std::string out =
                RunCommand("openssl verify -attime " + std::to_string(T) + " -crl_check -CAfile " +
                               PkiFile("chain/root.pem") + " -untrusted " + PkiFile("chain/inter.pem") + " -CRLfile " +
                               dir.File("crl0.der") + " -CRLfile " + dir.File("crl1.der") + " " +
                               PkiFile("chain/revoked.pem") + " 2>&1",
                           &status);
            EXPECT_NE(status, 0) << out;
            // A nonzero status alone would also come from a command that could not run, so the
            // revocation error itself is looked for. The trailing space keeps longer numbers such
            // as 230 from matching.
            EXPECT_NE(out.find("error 23 "), std::string::npos) << out;
        }
    }
}

// A revocation mode that names no source finds no CRL: the search fails
// instead of leaving the positions unchecked.
TEST(X509Chain, UnknownRevocationModeFailsInTheSearch)
{
    // The leaf is a revoked one on purpose: if an odd mode turned the check off, the build would
    // succeed and reach the failure below. That failure does not return, so the remaining modes
    // are still tried.
    for (const int mode : {3, 5, -1}) {
        Fixture f;
        f.extra.AddCrl(ChainCrl("inter.crl.der"));
        f.extra.AddCrl(ChainCrl("root.crl.der"));
        f.policy.SetRevocationMode(mode);
        X509Chain chain(&f.policy);
        try {
            chain.Build(ChainCert("revoked.pem"), static_cast<CryptTime>(std::time(nullptr)));
            ADD_FAILURE() << "mode " << mode << " skipped revocation";
        } catch (const CryptException& e) {
            // The store holds a CRL that lists this leaf, so 147 in place of 149 shows that it was
            // not used.
            EXPECT_EQ(e.GetCode(), 147) << mode;
            EXPECT_EQ(e.GetErrorMessage(), L"pCurrCrl == NULL") << mode;
        }
    }
}

TEST(X509Chain, BadCrlSignatureAtDepthOne)
{
    Fixture f;
    X509* root = LoadCert(PkiFile("chain/root.pem"));
    EVP_PKEY* rootKey = LoadKey(PkiFile("chain/root.key"));
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    // The times are valid around now, which leaves the signature as the sole reason to refuse this
    // CRL.
    CrlSpec spec;
    spec.thisUpdate = now - 3600;
    spec.nextUpdate = now + 86400;
    spec.badSignature = true;
    f.extra.AddCrl(X509Crl(MakeCrl(root, rootKey, spec), X509TakeOver));
    // The CRL for the leaf is good, so position 0 passes and the failure has to come from the
    // intermediate's position.
    f.extra.AddCrl(ChainCrl("inter.crl.der"));
    X509Chain chain(&f.policy);
    try {
        chain.Build(ChainCert("good.pem"), now);
        FAIL() << "a CRL with a broken signature passed";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetCode(), 147);
        EXPECT_EQ(e.GetErrorMessage(), L"CRL signature failure");
    }
    X509_free(root);
    EVP_PKEY_free(rootKey);
}

// Calls the single checks directly, without a build, so each rule on dates and age can be tried on
// its own.
TEST(X509Chain, FreshnessRulesOfCrlsAndOcsp)
{
    Fixture f;
    X509Chain chain(&f.policy);
    const X509Certificate good = ChainCert("good.pem");
    X509* inter = LoadCert(PkiFile("chain/inter.pem"));
    EVP_PKEY* key = LoadKey(PkiFile("chain/inter.key"));
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    const CautionPeriod day{0, 0, 0, 1};
    // The chain already exists at this point; the setting reaches it because the policy is read
    // through the pointer when a check runs.
    f.policy.SetCheckRevocationThisUpdate(true);
    // Both nextUpdate values lie after their validation time. What separates 151 from 147 is the
    // present clock: ten days ahead means waiting can help, while two days after T is long gone.
    const struct {
        CryptTime time;
        CryptTime nextUpdate;
        int code;
    } rows[] = {
        {now - 2 * 86400, now + 10 * 86400, 151}, // a newer CRL is still to come
        {T, T + 2 * 86400, 147},                  // its nextUpdate has passed
    };
    for (const auto& row : rows) {
        CrlSpec spec;
        // Twelve hours after the validation time is less than the one-day caution period, so the
        // first check fails, but it is enough when the period is zero.
        spec.thisUpdate = row.time + 12 * 3600;
        spec.nextUpdate = row.nextUpdate;
        const X509Crl crl(MakeCrl(inter, key, spec), X509TakeOver);
        EXPECT_EQ(CodeOf([&] { chain.VerifyCertCrl(good, crl, row.time, day); }), row.code);
        EXPECT_EQ(CodeOf([&] { chain.VerifyCertCrl(good, crl, row.time, CautionPeriod()); }), 0)
            << "issued after the validation time";
    }
    f.policy.SetCheckRevocationThisUpdate(false);
    CrlSpec open;
    open.thisUpdate = T - 100;
    const X509Crl noNext(MakeCrl(inter, key, open), X509TakeOver);
    // With the thisUpdate check switched off, even a caution period of 400 days has no effect.
    // Handed over directly, a CRL without nextUpdate is accepted, whereas a build that has to pick
    // one from the store refuses it.
    EXPECT_EQ(CodeOf([&] { chain.VerifyCertCrl(good, noNext, T, CautionPeriod{0, 0, 0, 400}); }), 0);
    CrlSpec unreadable = open;
    unreadable.entries = {{0x1000, T - 100, 1}};
    // The entry is found but its date cannot be compared with the validation time, so the result
    // is 147 and not the 149 of a proven revocation.
    unreadable.badEntryTime = true;
    X509_CRL* made = MakeCrl(inter, key, unreadable);
    // The raw pointer is tested before the wrapper takes it over, so a failure to make the CRL
    // shows up here and not as a wrong code later.
    ASSERT_NE(made, nullptr);
    const X509Crl badEntry(made, X509TakeOver);
    EXPECT_EQ(CodeOf([&] { chain.VerifyCertCrl(good, badEntry, T, CautionPeriod()); }), 147)
        << "a listed entry that cannot be read never passes the certificate";

    const QelOcsp2Lib::OcspResponse response = ChainOcsp("good.ocsp.der");
    // Times are counted from the answer's own thisUpdate, so the test does not depend on when the
    // file was made.
    const CryptTime thisUpdate = response.GetSingleResponses().at(0).GetThisUpdate();
    // With a limit of 3600 seconds, an answer that is 7200 seconds old is refused and one of 1800
    // seconds is accepted.
    f.policy.SetMaxOcspResponseAge(3600);
    EXPECT_EQ(CodeOf([&] { chain.VerifyCertOcspResponse(good, response, thisUpdate + 2 * 3600, CautionPeriod()); }),
              147);
    EXPECT_EQ(CodeOf([&] { chain.VerifyCertOcspResponse(good, response, thisUpdate + 1800, CautionPeriod()); }), 0);
    try {
        // Validated at the thisUpdate of the other answer and not through the code helper: the
        // error has to arrive as a CryptException, or the test fails.
        chain.VerifyCertOcspResponse(ChainCert("good.pem"), ChainOcsp("two.ocsp.der"), thisUpdate, CautionPeriod());
        FAIL();
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetCode(), 101);
    }
    X509_free(inter);
    EVP_PKEY_free(key);
}

// Walks one chain object through build, clone, element updates and reset. The steps depend on each
// other, since the counts expected later include the elements added earlier.
TEST(X509Chain, ObjectElementsAndReset)
{
    Fixture f;
    f.extra.AddCrl(ChainCrl("inter.crl.der"));
    f.extra.AddCrl(ChainCrl("root.crl.der"));
    f.policy.SetRevocationOption(1);
    X509Chain chain(&f.policy);
    EXPECT_EQ(f.policy.GetRevocationOption(), 1) << "construction leaves the policy alone";
    EXPECT_EQ(chain.GetElementCount(), 0u);
    EXPECT_EQ(chain.GetValidationTime(), 0);
    // The later checks use the validation time that the chain stores, which must be the resolved
    // time and not the 0 passed in.
    chain.Build(ChainCert("good.pem"), 0);
    EXPECT_GT(chain.GetValidationTime(), T) << "0 means now";
    ASSERT_EQ(chain.GetElementCount(), 3u);
    EXPECT_EQ(chain.GetElementCrls().size(), 1u) << "only position 0 is checked";
    std::unique_ptr<X509Chain> clone(chain.Clone());
    // A clone shares the caller's policy and does not own a copy, so a change to the policy
    // affects both chains.
    EXPECT_EQ(clone->GetPolicy(), &f.policy);
    EXPECT_EQ(clone->GetElementCount(), 3u);

    X509* good = LoadCert(PkiFile("chain/good.pem"));
    // Elements are matched by certificate: this one is already at position 0, so the count stays
    // at 3.
    chain.UpdateChainElement(good, nullptr, nullptr);
    EXPECT_EQ(chain.GetElementCount(), 3u);
    EXPECT_NE(chain.GetElement(0).GetCrl().GetX509Crl(), nullptr) << "nothing given: nothing changes";
    const QelOcsp2Lib::OcspResponse response = ChainOcsp("good.ocsp.der");
    chain.UpdateChainElement(good, nullptr, &response);
    EXPECT_NE(chain.GetElement(0).GetOcspResponse(), nullptr);
    X509* unknown = LoadCert(PkiFile("chain/unknown.pem"));
    // This certificate is not in the chain yet, so an element is appended even though no
    // revocation data comes with it.
    chain.UpdateChainElement(unknown, nullptr, nullptr);
    EXPECT_EQ(chain.GetElementCount(), 4u);
    // Of the four elements just the first was given an answer; elements without one are left out
    // of the list.
    EXPECT_EQ(chain.GetElementOcspResponses().size(), 1u);
    EXPECT_EQ(CodeOf([&] { chain.AddChainElement(nullptr, nullptr, nullptr); }), 102);
    // A bad index raises the library's own exception type, unlike the null certificate above,
    // which ends in code 102.
    EXPECT_THROW(chain.GetElement(9), qelstd::StdLibException);
    X509_free(good);
    X509_free(unknown);

    X509MemoryStore empty;
    // Finding nothing yields a null pointer, so callers have to test the result before using it. A
    // missing store is an error instead.
    EXPECT_EQ(chain.GetCertificates(&empty), nullptr);
    EXPECT_EQ(CodeOf([&] { chain.GetCertificates(nullptr); }), 102);

    // The policy belongs to the caller yet is cleared too, so stores and options must be set again
    // before the next build.
    chain.Reset();
    EXPECT_EQ(chain.GetElementCount(), 0u);
    EXPECT_EQ(f.policy.GetRevocationOption(), 2) << "Reset resets the attached policy";
    EXPECT_EQ(f.policy.GetTrustStore(), nullptr);
}

TEST(X509Chain, ErrorMappingAndPurpose)
{
    std::wstring text;
    // Several OpenSSL errors fold into one number: 3, 33, 35 and 44 all become 147, so the
    // original error cannot be recovered from the code. Zero stays zero.
    const struct {
        int error;
        int number;
    } rows[] = {{0, 0},    {2, 146},  {20, 146}, {3, 147},  {33, 147}, {35, 147}, {44, 147}, {7, 119},
                {8, 505},  {9, 118},  {10, 118}, {11, 504}, {12, 504}, {17, 104}, {23, 149}, {26, 145},
                {32, 145}, {39, 145}, {27, 148}, {28, 150}, {50, 117}};
    for (const auto& row : rows)
        EXPECT_EQ(X509Chain::MapVerifyError(row.error, text), row.number) << row.error;
    X509Chain::MapVerifyError(23, text);
    EXPECT_EQ(text, L"certificate revoked");

    X509ChainPolicy policy;
    X509Chain chain(&policy);
    // An empty certificate object gives false and does not throw.
    EXPECT_FALSE(chain.UsePolicyPurpose(X509Certificate()));
    EXPECT_TRUE(chain.UsePolicyPurpose(ChainCert("good.pem"))) << "no extended key usage";
}

} // namespace

namespace {

// Fetch clients that answer from fixed objects and count the calls.
struct FakeCrlClient : CrlClient {
    // The one-argument call returns the first object and the call with a time returns the second.
    // Left as constructed, either one stands for a server that has no CRL to give.
    X509Crl current;
    X509Crl after;
    int currentCalls = 0;
    int afterCalls = 0;
    X509Crl GetCrl(const X509Certificate&) override
    {
        ++currentCalls;
        return current;
    }
    X509Crl GetCrl(const X509Certificate&, CryptTime, const X509Certificate&) override
    {
        ++afterCalls;
        return after;
    }
};

// Picks its answer in a fixed order: a set failure flag throws, then bytes made by the test are
// decoded, then a named file is read, and with none of these it returns null.
struct FakeOcspClient : OcspClient {
    std::string response;
    std::string der; // an answer made by the test, when no file is named
    bool fail = false;
    X509Store* trust = nullptr;
    X509Store* extra = nullptr;
    X509Store* trustSeen = nullptr;
    QelOcsp2Lib::OcspResponse* GetOcspResponse(const X509Certificate&, const X509Certificate&) override
    {
        // Recorded before the possible throw, so a test can see which store was lent even when the
        // call fails.
        trustSeen = trust;
        if (fail)
            QelOcsp2Lib::ThrowOcspException(105, L"no server");
        if (!der.empty()) {
            // Each call returns a new object that this client does not keep, so the caller has to
            // delete it.
            auto* made = new QelOcsp2Lib::OcspResponse();
            made->Decode(reinterpret_cast<const unsigned char*>(der.data()), der.size());
            return made;
        }
        return response.empty() ? nullptr : new QelOcsp2Lib::OcspResponse(ChainOcsp(response));
    }
    QelOcsp2Lib::OcspResponse* GetOcspResponse(const X509Certificate& c, const X509Certificate& i, CryptTime) override
    {
        // The time is ignored, so both forms of the call give the same answer.
        return GetOcspResponse(c, i);
    }
    void SetTrustStore(X509Store* store) override { trust = store; }
    X509Store* GetTrustStore() override { return trust; }
    void SetExtraStore(X509Store* store) override { extra = store; }
    X509Store* GetExtraStore() override { return extra; }
};

TEST(X509Chain, FetchClients)
{
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    X509* inter = LoadCert(PkiFile("chain/inter.pem"));
    EVP_PKEY* key = LoadKey(PkiFile("chain/inter.key"));
    {
        // An expired CRL from the client passes OpenSSL and is judged here.
        Fixture f;
        f.policy.SetChainBuildMode(5);
        // Checking the leaf alone means one request for each build, which the call counts below
        // rely on.
        f.policy.SetRevocationOption(1);
        FakeCrlClient crls;
        CrlSpec spec;
        spec.thisUpdate = now - 10 * 86400;
        spec.nextUpdate = now - 86400;
        crls.current = X509Crl(MakeCrl(inter, key, spec), X509TakeOver);
        f.policy.SetCrlClient(&crls);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("good.pem"), now); }), 147);
        EXPECT_EQ(crls.currentCalls, 1);
        // The leaf is valid at this past time but expired by today's clock, so the chain uses the
        // call with a time. That one has no CRL to return, hence 147.
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("expired.pem"), 1622505600); }), 147); // 2021-06-01
        EXPECT_EQ(crls.afterCalls, 1) << "an expired certificate asks for data after the time";
    }
    {
        // The OCSP client's failure costs only its answer; the CRL decides.
        Fixture f;
        f.policy.SetChainBuildMode(5);
        f.policy.SetRevocationOption(1);
        f.policy.SetRevocationMode(X509ChainPolicy::revOcspOrCrl);
        FakeCrlClient crls;
        crls.current = ChainCrl("inter.crl.der");
        FakeOcspClient ocsp;
        ocsp.fail = true;
        f.policy.SetCrlClient(&crls);
        f.policy.SetOcspClient(&ocsp);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("revoked.pem"), now); }), 149);
        EXPECT_EQ(ocsp.trustSeen, &f.trust) << "the policy's store is lent for the call";
        // The client threw during this build, so the store has to be taken back on the failure
        // path as well.
        EXPECT_EQ(ocsp.trust, nullptr) << "and taken back";
        ocsp.fail = false;
        ocsp.response = "good.ocsp.der";
        // The same chain is built a second time, and the result must reflect the new OCSP answer
        // and not the earlier revoked leaf.
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("good.pem"), now); }), 0);
        ASSERT_NE(chain.GetElement(0).GetOcspResponse(), nullptr) << "a current CRL from the client loses to OCSP";
    }
    {
        // Without the clients that fetching needs, the build is refused.
        Fixture f;
        // Mode 5 is also the default of a fresh policy, so a caller has to set clients or choose
        // another mode before building.
        f.policy.SetChainBuildMode(5);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("good.pem"), now); }), 102);
    }
    X509_free(inter);
    EVP_PKEY_free(key);
}

// What an OCSP client hands back is judged by the chain: an answer signed by
// a key outside the chain, or one that names another certificate, does not
// vouch for the certificate.
TEST(X509Chain, FetchedOcspAnswerMustBeSignedAndNameTheCertificate)
{
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    OcspSpec right;
    // One minute in the past keeps the answer from lying in the future when it is checked. The two
    // specs below copy this one and change a single aspect each.
    right.thisUpdate = now - 60;
    OcspSpec unrelated = right;
    unrelated.signer = "../ca.pem";
    unrelated.signerKey = "../ca.key";
    OcspSpec otherCertificate = right;
    otherCertificate.subject = "revoked.pem";
    const struct {
        const OcspSpec* spec;
        int code;
        const char* what;
    } rows[] = {
        {&right, 0, "the intermediate's own answer"},
        {&unrelated, 147, "signed by an unrelated key"},
        {&otherCertificate, 147, "good for another certificate"},
    };
    for (const auto& row : rows) {
        Fixture f;
        f.policy.SetChainBuildMode(5);
        f.policy.SetRevocationOption(1);
        f.policy.SetRevocationMode(X509ChainPolicy::revOcsp);
        // This client has no CRL to give, so an accepted build can rest on the OCSP answer alone.
        FakeCrlClient crls;
        FakeOcspClient ocsp;
        ocsp.der = MakeOcspResponse(*row.spec);
        f.policy.SetCrlClient(&crls);
        f.policy.SetOcspClient(&ocsp);
        X509Chain chain(&f.policy);
        EXPECT_EQ(CodeOf([&] { chain.Build(ChainCert("good.pem"), now); }), row.code) << row.what;
    }
}

} // namespace

namespace {

TEST(X509Chain, WithoutPolicyEveryStepRefuses)
{
    // A chain may be created without a policy; the refusal with 102 comes when a step needs one.
    X509Chain chain(nullptr);
    const X509Certificate good = ChainCert("good.pem");
    EXPECT_EQ(CodeOf([&] { chain.Build(good, 0); }), 102);
    EXPECT_EQ(CodeOf([&] { chain.VerifyCertCrl(good, ChainCrl("inter.crl.der"), 0, CautionPeriod()); }), 102);
    EXPECT_EQ(CodeOf([&] { chain.FindCrl(good, good, 0, nullptr); }), 102);
    // Reset has no policy to clear here and must cope with the null pointer.
    EXPECT_NO_THROW(chain.Reset());
}

} // namespace
