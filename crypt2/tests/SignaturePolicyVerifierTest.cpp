// The signature-policy verifier on an EPES signature of the chain folder:
// how a policy's conditions become chain settings, each of its checks, and
// the whole verification of a message against an explicit policy.
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "cms/SignaturePolicyVerifier.h"
#include "cms/SignedCades.h"
#include "crypt2/CryptException.h"
#include "crypt2/SignaturePolicy.h"
#include "crypt2/SignerCms.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509ChainPolicy.h"
#include "crypt2/X509Store.h"

#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <functional>
#include <string>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

const char kContent[] = "content signed under a signature policy";
const char kPolicyOid[] = "1.2.203.9999.1.2";
const char kSha256[] = "2.16.840.1.101.3.4.2.1";
const char kSha256WithRsa[] = "1.2.840.113549.1.1.11";
// The bounds of the signing period in FullPolicy. The tests derive their times from them, such as
// one second before the first or after the second.
constexpr CryptTime kNotBefore = 1600000000;
constexpr CryptTime kNotAfter = 2000000000;

// The minimum key length stays absent, so an entry made here constrains the algorithm alone.
AlgAndLength Alg(const char* oid)
{
    AlgAndLength entry;
    entry.algID = oid;
    return entry;
}

// A policy every part of which the verifier accepts for the chain folder's
// good.pem signing with SHA-256.
SignaturePolicy FullPolicy()
{
    SignaturePolicy policy;
    policy.SetOID(kPolicyOid);
    policy.SetHashAlgorithmNID(NID_sha256);
    // A filler with the length of a SHA-256 value; VerifyFormat asks only that it is not empty.
    policy.SetHashValue(ByteArray(32, 7));
    policy.SetDateOfIssue(kNotBefore);
    policy.SetIssuerName(ChainCert("root.pem").GetSubjectName());
    policy.SetURI("http://policy.example/p.der");
    policy.SetFieldOfApplication(L"Tests");
    policy.SetNotBefore(kNotBefore);
    policy.SetNotAfter(kNotAfter);
    // The rule sets are present with default contents, because VerifyFormat refuses a missing one.
    // The signing certificate's trust condition is left out: its absence is accepted, but a
    // condition that is present has to be complete.
    CommonRules& rules = policy.GetCommonRules();
    rules.signerRules = SignerRules();
    rules.verifierRules = VerifierRules();
    rules.timeStampTrustCondition = TimeStampTrustCondition();
    AlgorithmConstraintSet algorithms;
    // The signer's list names the digest algorithm, while the lists for the end and CA
    // certificates name signature algorithms. An OID of the other kind would not match.
    algorithms.signerAlgorithmConstraints = {Alg(kSha256)};
    algorithms.eeCertAlgorithmConstraints = {Alg(kSha256WithRsa)};
    algorithms.caCertAlgorithmConstraints = {Alg(kSha256WithRsa)};
    algorithms.tsaCertAlgorithmConstraints = {Alg(kSha256)};
    rules.algorithmConstraintSet = algorithms;
    return policy;
}

// The root as trust point, revocation requirements as given.
SigningCertTrustCondition TrustCondition(int end, int ca)
{
    CertificateTrustPoint point;
    point.trustpoint = ChainCert("root.pem");
    point.acceptablePolicySet = {"2.5.29.32.0"};
    // A present 0, which differs from an absent value: VerifyFormat refuses a trust point without
    // this field.
    point.requireExplicitPolicy = 0;
    SigningCertTrustCondition condition;
    condition.trustTrees.push_back(point);
    CertRevReq requirements;
    requirements.endCertRevReq.enuRevReq = end;
    requirements.caCerts.enuRevReq = ca;
    condition.revReq = requirements;
    return condition;
}

// An EPES of good.pem under the policy's identifier, decoded.
struct Epes {
    // Declared before the message, and passed to the signer by address while the constructor
    // signs.
    SignaturePolicy policy = FullPolicy();
    SignedCades cades{ToBytes(kContent)};
    Epes()
    {
        SignerCades signer(SignerCertificate("chain/good.pem", "chain/leaf.key"));
        // Later tests depend on what is set here: the signature carries one certificate and the
        // signing-time attribute, and its digest is the SHA-256 that FullPolicy allows.
        signer.SetCertificateOption(1);
        signer.SetAttributeProperties(1);
        signer.SetHashAlgorithm(3);
        signer.SetSignaturePolicy(&policy);
        cades.Sign(signer, 2, false);
    }
    // The pointer belongs to the message, so the Epes object must outlive each verifier that is
    // given it.
    const SignedCades::SignerInfo* Signer() const { return cades.GetSigner(0); }
};

// The code and detail of the failure of a call, 0 and empty for none.
std::pair<int, std::wstring> Failure(const std::function<void()>& call)
{
    // The text is returned with the number because many failures share one number and differ only
    // in the detail.
    try {
        call();
    } catch (const qelstd::QelException& e) {
        return {e.GetErrorNumber(), e.GetErrorMessage()};
    }
    return {0, L""};
}

TEST(SignaturePolicyVerifier, RevocationRequirementsBecomeOptionAndMode)
{
    Epes e;
    // Short names that keep the table below readable; the values are those of RevReq.
    enum { clr = RevReq::clrCheck, ocsp = RevReq::ocspCheck, both = RevReq::bothCheck,
           either = RevReq::eitherCheck, none = RevReq::noCheck, other = RevReq::other };
    // The option tells whose revocation is checked: 0 for nobody, 1 for the end certificate, 2 for
    // the same check on the CAs too. The mode tells how: 0 for clr, 1 for ocsp, 2 for either. A CA
    // check of another kind than the end certificate's, or without one there, is refused with 174.
    struct Row {
        int end, ca;
        int code;
        std::wstring detail;
        int option, mode; // after the call; 9 stands for "left as it was"
    } rows[] = {
        {clr, none, 0, L"", 1, 0},
        {ocsp, none, 0, L"", 1, 1},
        {ocsp, ocsp, 0, L"", 2, 1},
        {either, either, 0, L"", 2, 2},
        {clr, clr, 0, L"", 2, 0},
        {none, none, 0, L"", 0, 9},
        {clr, ocsp, 174, L"Not supported revocation check of chain.", 9, 9},
        {none, clr, 174, L"Not supported revocation check of chain.", 9, 9},
        {both, both, 174, L"Revocation mode: 2", 2, 9},
        {other, other, 174, L"Revocation mode: 5", 2, 9},
        {both, none, 174, L"Revocation mode: 2", 1, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.end << "/" << row.ca);
        SignaturePolicy policy = FullPolicy();
        policy.GetCommonRules().signingCertTrustCondition = TrustCondition(row.end, row.ca);
        X509ChainPolicy chainPolicy;
        // No successful row writes a 9, so a field that the call did not touch can be recognised
        // afterwards.
        chainPolicy.SetRevocationOption(9);
        chainPolicy.SetRevocationMode(9);
        SignaturePolicyVerifier verifier(e.Signer(), &policy, nullptr);
        const auto failure = Failure([&] { verifier.LoadRevocationConditionExtension(&chainPolicy); });
        EXPECT_EQ(failure.first, row.code);
        EXPECT_EQ(failure.second, row.detail);
        // In the rows with both or other, the option has already been written when the mode is
        // refused. A chain policy is therefore partly changed after such a failure and should not
        // be used further.
        EXPECT_EQ(chainPolicy.GetRevocationOption(), row.option);
        EXPECT_EQ(chainPolicy.GetRevocationMode(), row.mode);
    }
    // Without requirements nothing changes; without a chain policy: 101.
    X509ChainPolicy untouched;
    // FullPolicy has no trust condition for the signing certificate, so there are no requirements
    // to apply and the 3 must survive.
    untouched.SetRevocationOption(3);
    SignaturePolicyVerifier plain(e.Signer(), &e.policy, nullptr);
    plain.LoadRevocationConditionExtension(&untouched);
    EXPECT_EQ(untouched.GetRevocationOption(), 3);
    EXPECT_EQ(Failure([&] { plain.LoadRevocationConditionExtension(nullptr); }).first, 101);
    // The signer is required even though this policy asks for no revocation check; the detail
    // names the missing part.
    SignaturePolicyVerifier unsigned_(nullptr, &e.policy, nullptr);
    EXPECT_EQ(Failure([&] { unsigned_.LoadRevocationConditionExtension(&untouched); }).second, L"_sign=NULL");
}

TEST(SignaturePolicyVerifier, FirstTrustPointAndCautionPeriodGoIntoTheChainPolicy)
{
    Epes e;
    SignaturePolicy policy = FullPolicy();
    SigningCertTrustCondition condition = TrustCondition(RevReq::noCheck, RevReq::noCheck);
    condition.trustTrees[0].pathLenConstraint = 3;
    condition.trustTrees[0].inhibitPolicyMapping = 1;
    CertificateTrustPoint second;
    second.trustpoint = ChainCert("inter.pem");
    // The second trust point differs from the first in each value that is checked below, so using
    // it, or merging the two, would show.
    second.pathLenConstraint = 7;
    second.acceptablePolicySet = {"1.2.3.4"};
    condition.trustTrees.push_back(second);
    policy.GetCommonRules().signingCertTrustCondition = condition;
    DeltaTime caution;
    // Four different numbers, so that units mixed up on the way into the chain policy would be
    // noticed.
    caution.deltaSeconds = 1;
    caution.deltaMinutes = 2;
    caution.deltaHours = 3;
    caution.deltaDays = 4;
    policy.GetCommonRules().timeStampTrustCondition->cautionPeriod = caution;

    X509ChainPolicy chainPolicy;
    // An entry from before the call: the trust point's policies must replace the list, not extend
    // it.
    chainPolicy.AddAcceptablePolicy("9.9.9");
    X509MemoryStore trust;
    SignaturePolicyVerifier verifier(e.Signer(), &policy, nullptr);
    verifier.LoadChainConditionExtension(&chainPolicy, &trust);
    verifier.LoadTimestampConditionExtension(&chainPolicy);
    ASSERT_EQ(trust.GetCertificates().size(), 1u);
    EXPECT_TRUE(trust.GetCertificates()[0].Equals(ChainCert("root.pem"))) << "the first trust point only";
    // The chain policy refers to the store that was passed in, so the store has to live as long as
    // the policy is used.
    EXPECT_EQ(chainPolicy.GetTrustStore(), &trust);
    EXPECT_EQ(chainPolicy.GetMaxPathLength(), 3);
    EXPECT_EQ(chainPolicy.GetAcceptablePolicies(), std::vector<std::string>{"2.5.29.32.0"});
    // The numbers become switches by being present: requireExplicitPolicy is 0 here and
    // inhibitPolicyMapping is 1, and both come out true. A conversion that tested for a nonzero
    // value would get the first one wrong.
    EXPECT_TRUE(chainPolicy.GetRequireExplicitPolicy());
    EXPECT_TRUE(chainPolicy.GetInhibitPolicyMapping());
    const CautionPeriod& period = chainPolicy.GetDefaultCautionPeriod();
    EXPECT_EQ(period.seconds, 1);
    EXPECT_EQ(period.minutes, 2);
    EXPECT_EQ(period.hours, 3);
    EXPECT_EQ(period.days, 4);
    // A trust point's certificate needs a store to go into.
    EXPECT_EQ(Failure([&] { verifier.LoadChainConditionExtension(&chainPolicy, nullptr); }).second,
              L"trustStore=NULL");
}

TEST(SignaturePolicyVerifier, SigningPeriodBoundsAreInclusive)
{
    Epes e;
    SignaturePolicyVerifier verifier(e.Signer(), &e.policy, nullptr);
    // Each bound is tried together with the second just outside it: kNotBefore - 1 gives 168,
    // kNotBefore gives 0.
    const std::pair<CryptTime, int> rows[] = {
        {kNotBefore - 1, 168}, {kNotBefore, 0}, {kNotAfter, 0}, {kNotAfter + 1, 168},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Failure([&] { verifier.VerifyTimeValidity(row.first); }).first, row.second) << row.first;
    // No end before the start: only the start counts.
    SignaturePolicy open = FullPolicy();
    // An end that lies before the start is taken as no end, so a time after the usual kNotAfter is
    // accepted below.
    open.SetNotAfter(kNotBefore - 10);
    SignaturePolicyVerifier openEnded(e.Signer(), &open, nullptr);
    EXPECT_EQ(Failure([&] { openEnded.VerifyTimeValidity(kNotAfter + 1); }).first, 0);
    SignaturePolicyVerifier noPolicy(e.Signer(), nullptr, nullptr);
    // A verifier can be made without a policy; the check itself refuses it.
    EXPECT_EQ(Failure([&] { noPolicy.VerifyTimeValidity(kNotBefore); }).second, L"_validator=NULL");
}

TEST(SignaturePolicyVerifier, FormatChecksInOrder)
{
    Epes e;
    const std::pair<std::function<void(SignaturePolicy&)>, std::wstring> rows[] = {
        {[](SignaturePolicy&) {}, L""},
        {[](SignaturePolicy& p) { p.SetHashAlgorithmNID(NID_undef); }, L"GetHashAlgorithmNID() = NID_undef"},
        {[](SignaturePolicy& p) { p.SetOID(""); p.SetURI(""); }, L"GetOID() is empty"},
        {[](SignaturePolicy& p) { p.SetDateOfIssue(0); }, L"GetDateOfIssue() = 0"},
        {[](SignaturePolicy& p) { p.SetIssuerName(X509Name()); },
         L"GetIssuerName().GetCommonName() or GetIssuerName().GetOrganization() is empty"},
        {[](SignaturePolicy& p) { p.SetURI(""); }, L"GetURI() is empty"},
        {[](SignaturePolicy& p) { p.SetFieldOfApplication(L""); }, L"GetFieldOfApplication() is empty"},
        {[](SignaturePolicy& p) { p.SetNotBefore(0); }, L"validator.GetNotBefore() = 0"},
        {[](SignaturePolicy& p) { p.SetNotAfter(0); }, L"validator.GetNotAfter() = 0"},
        {[](SignaturePolicy& p) { p.GetCommonRules().signerRules.reset(); }, L"commonSignerRules = NULL"},
        {[](SignaturePolicy& p) { p.GetCommonRules().verifierRules.reset(); }, L"commonVerifierRules = NULL"},
        {[](SignaturePolicy& p) { p.GetCommonRules().signingCertTrustCondition = SigningCertTrustCondition(); },
         L"GetTrustTrees() is empty"},
        {[](SignaturePolicy& p) {
             // Starts from a complete condition and removes one part, so that the part removed is
             // what gets reported.
             auto condition = TrustCondition(RevReq::noCheck, RevReq::noCheck);
             condition.trustTrees[0].requireExplicitPolicy.reset();
             p.GetCommonRules().signingCertTrustCondition = condition;
         },
         L"GetRequireExplicitPolicy() = NULL"},
        {[](SignaturePolicy& p) {
             // The trust point stays complete here, so the check passes it and reaches the missing
             // revocation requirements.
             auto condition = TrustCondition(RevReq::noCheck, RevReq::noCheck);
             condition.revReq.reset();
             p.GetCommonRules().signingCertTrustCondition = condition;
         },
         L"GetRevocationRequirements() = NULL"},
        {[](SignaturePolicy& p) { p.GetCommonRules().timeStampTrustCondition.reset(); },
         L"GetTimeStampTrustCondition() = NULL"},
        {[](SignaturePolicy& p) { p.GetCommonRules().algorithmConstraintSet.reset(); },
         L"GetAlgorithmConstraintSet() = NULL"},
        {[](SignaturePolicy& p) { p.SetHashValue(ByteArray()); }, L"GetHashValue() is empty"},
    };
    // Each row spoils one part of an accepted policy. The row for the OID empties the URI as well,
    // and the report still names the OID, which shows that the OID is checked first.
    for (const auto& row : rows) {
        SignaturePolicy policy = FullPolicy();
        row.first(policy);
        SignaturePolicyVerifier verifier(e.Signer(), &policy, nullptr);
        const auto failure = Failure([&] { verifier.VerifyFormat(policy); });
        // All these failures have the number 175, so only the text tells which check stopped.
        // Narrowing the text character by character for the message works because it is plain
        // ASCII.
        EXPECT_EQ(failure.first, row.second.empty() ? 0 : 175) << std::string(row.second.begin(), row.second.end());
        EXPECT_EQ(failure.second, row.second);
    }
}

TEST(SignaturePolicyVerifier, SignerAndVerifierRules)
{
    Epes e;
    // This attribute is in the signature made by Epes and the next one is not, which gives the
    // rules below one attribute to find and one to miss.
    const char kSigningTime[] = "1.2.840.113549.1.9.5";
    const char kMissing[] = "1.2.840.113549.1.9.16.2.4";
    SignaturePolicyValidationParameter exempt;
    // An exempt attribute may be mandated and absent without a failure: the row with this
    // parameter expects 0 where the same attribute gives 170 without it.
    exempt.exemptSignedAttributes = {kMissing};
    SignaturePolicyValidationParameter cmsCertificates;
    // Certificate info is checked when no parameter is given, and when one has this flag set. A
    // parameter with the flag at its default turns that check off, which is why a mandated full
    // path passes with the exempt parameter and gives 171 with this one.
    cmsCertificates.checkCmsCertificates = true;
    // The change edits the two rule sets of a fresh FullPolicy. The parameter may be null, which
    // is a case of its own and not the same as a default parameter.
    struct Row {
        std::function<void(SignerRules&, VerifierRules&)> change;
        const SignaturePolicyValidationParameter* parameter;
        int code;
    } rows[] = {
        {[](SignerRules&, VerifierRules&) {}, nullptr, 0},
        {[](SignerRules& r, VerifierRules&) { r.externalSignedData = true; }, nullptr, 169},
        {[](SignerRules& r, VerifierRules&) { r.externalSignedData = false; }, nullptr, 0},
        {[&](SignerRules& r, VerifierRules&) { r.mandatedSignedAttr = {kSigningTime}; }, nullptr, 0},
        {[&](SignerRules& r, VerifierRules&) { r.mandatedSignedAttr = {kSigningTime, kMissing}; }, nullptr, 170},
        {[&](SignerRules& r, VerifierRules&) { r.mandatedSignedAttr = {kMissing}; }, &exempt, 0},
        {[&](SignerRules& r, VerifierRules&) { r.mandatedUnsignedAttr = {kMissing}; }, nullptr, 170},
        {[](SignerRules& r, VerifierRules&) { r.mandatedCertificateRef = SignerRules::fullPath; }, nullptr, 171},
        // One certificate carried: signer only holds, a full path does not.
        {[](SignerRules& r, VerifierRules&) { r.mandatedCertificateInfo = 1; }, nullptr, 0},
        {[](SignerRules& r, VerifierRules&) { r.mandatedCertificateInfo = 2; }, nullptr, 171},
        {[](SignerRules& r, VerifierRules&) { r.mandatedCertificateInfo = 2; }, &exempt, 0},
        {[](SignerRules& r, VerifierRules&) { r.mandatedCertificateInfo = 2; }, &cmsCertificates, 171},
        {[&](SignerRules&, VerifierRules& v) { v.mandatedUnsignedAttr = {kMissing}; }, nullptr, 170},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        SignaturePolicy policy = FullPolicy();
        // Both optionals are dereferenced unchecked, which relies on FullPolicy having set them.
        rows[i].change(*policy.GetCommonRules().signerRules, *policy.GetCommonRules().verifierRules);
        SignaturePolicyVerifier verifier(e.Signer(), &policy, rows[i].parameter);
        EXPECT_EQ(Failure([&] {
                      // The two checks share one Failure, so the first to throw gives the code.
                      // The last row leaves the signer rules at their defaults, and its 170
                      // therefore comes from VerifyVerifierRules.
                      verifier.VerifySignerRules(e.cades);
                      verifier.VerifyVerifierRules();
                  }).first,
                  rows[i].code);
    }
}

TEST(SignaturePolicyVerifier, AlgorithmConstraintsAndCommitmentRules)
{
    Epes e;
    // Owns the chain policy that the reference and the chain below use, so it must stay in scope
    // for the whole test.
    ChainFolderPolicy folder;
    X509ChainPolicy& chainPolicy = folder.policy;
    X509Chain chain(&chainPolicy);
    // The chain must be built first, as the constraints on the end and CA certificates are checked
    // against the certificates in it.
    chain.Build(ChainCert("good.pem"), 0);

    using Lists = AlgorithmConstraintSet;
    // An empty list permits nothing: clearing the end certificate's list gives 172. In a list with
    // several entries one match is enough, so SHA-256 in second place passes, while a list with
    // only the other digest fails.
    const std::pair<std::function<void(Lists&)>, int> algorithms[] = {
        {[](Lists&) {}, 0},
        {[](Lists& l) { l.eeCertAlgorithmConstraints.clear(); }, 172},
        {[](Lists& l) { l.caCertAlgorithmConstraints = {Alg("1.2.840.10045.4.3.2")}; }, 172},
        {[](Lists& l) { l.signerAlgorithmConstraints = {Alg("2.16.840.1.101.3.4.2.3"), Alg(kSha256)}; }, 0},
        {[](Lists& l) { l.signerAlgorithmConstraints = {Alg("2.16.840.1.101.3.4.2.3")}; }, 172},
        // Only the algorithm is compared, not the key length.
        {[](Lists& l) { l.eeCertAlgorithmConstraints[0].minKeyLength = 8192; }, 0},
    };
    for (const auto& row : algorithms) {
        SignaturePolicy policy = FullPolicy();
        row.first(*policy.GetCommonRules().algorithmConstraintSet);
        SignaturePolicyVerifier verifier(e.Signer(), &policy, nullptr);
        EXPECT_EQ(Failure([&] { verifier.VerifyAlgorithmConstraints(&chain); }).first, row.second);
    }
    SignaturePolicyVerifier verifier(e.Signer(), &e.policy, nullptr);
    // The chain and the OID are checked as arguments before anything is compared, and the detail
    // names the one at fault.
    EXPECT_EQ(Failure([&] { verifier.VerifyAlgorithmConstraints(nullptr); }).second, L"chain=NULL");
    EXPECT_EQ(Failure([&] { verifier.CheckAlgorithmConstraints({Alg(kSha256)}, ""); }).second, L"hashOID is empty");

    SelectedCommitmentType emptyChoice;
    emptyChoice.empty = true;
    SelectedCommitmentType proofOfOrigin;
    proofOfOrigin.identifier = "1.2.840.113549.1.9.16.6.1";
    CommitmentRule rule;
    // The outer list holds the rules, the inner one the commitment types of a rule. Accepted are
    // no rule at all, one rule without types, and one rule whose single type is the empty choice.
    // A named type, a second type or a second rule gives 173, even if the additional one is empty.
    const std::pair<std::vector<std::vector<SelectedCommitmentType>>, int> commitments[] = {
        {{}, 0},
        {{{}}, 0},
        {{{emptyChoice}}, 0},
        {{{proofOfOrigin}}, 173},
        {{{emptyChoice, emptyChoice}}, 173},
        {{{}, {}}, 173},
    };
    for (const auto& row : commitments) {
        SignaturePolicy policy = FullPolicy();
        for (const auto& types : row.first) {
            // One rule object is reused: its types are overwritten each time and push_back stores
            // a copy, so rules already added do not change.
            rule.selCommitmentTypes = types;
            policy.GetCommitmentRules().push_back(rule);
        }
        SignaturePolicyVerifier commitments(e.Signer(), &policy, nullptr);
        const auto failure = Failure([&] { commitments.VerifyCommitmentRules(); });
        EXPECT_EQ(failure.first, row.second) << row.first.size();
        EXPECT_EQ(failure.second, row.second ? L"Commitment rules are not supported." : L"");
    }
}

// The whole verification: the policy is loaded when asked for, its checks
// run after the chain, and their failures are the verification's.
TEST(SignaturePolicyVerifier, CadesVerificationAgainstAnExplicitPolicy)
{
    Epes e;
    ChainFolderPolicy folder;
    X509ChainPolicy& chainPolicy = folder.policy;
    // The change is applied after signing, to a policy that only the verifier sees. The signature
    // still names the identifier of the unchanged FullPolicy, hence 176 for another OID.
    struct Row {
        const char* name;
        std::function<void(SignaturePolicy&)> change;
        int code;
    } rows[] = {
        {"valid", [](SignaturePolicy&) {}, 0},
        {"other OID", [](SignaturePolicy& p) { p.SetOID("1.2.203.9999.1.3"); }, 176},
        {"expired", [](SignaturePolicy& p) { p.SetNotAfter(kNotBefore + 1); }, 168},
        {"EC signer", [](SignaturePolicy& p) {
             // The end certificate is signed with RSA, so a list with nothing but an ECDSA
             // algorithm refuses it.
             p.GetCommonRules().algorithmConstraintSet->eeCertAlgorithmConstraints = {Alg("1.2.840.10045.4.3.2")};
         }, 172},
        {"commitment", [](SignaturePolicy& p) {
             CommitmentRule rule;
             // One type that is not the empty choice, which is enough for the rules to be refused.
             rule.selCommitmentTypes.resize(1);
             rule.selCommitmentTypes[0].identifier = "1.2.840.113549.1.9.16.6.1";
             p.GetCommitmentRules().push_back(rule);
         }, 173},
        {"both revocation kinds", [](SignaturePolicy& p) {
             p.GetCommonRules().signingCertTrustCondition = TrustCondition(RevReq::bothCheck, RevReq::bothCheck);
         }, 174},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the verifier, which keeps its address, so that it is destroyed after the
        // verifier in each round.
        SignaturePolicy policy = FullPolicy();
        row.change(policy);
        VerifierCades verifier;
        verifier.SetChainPolicy(&chainPolicy);
        verifier.SetSignaturePolicyCheck(true);
        verifier.SetSignaturePolicy(&policy);
        // A new message is decoded from the same encoding for each row, so no result of an earlier
        // verification carries over.
        SignedCades cades(ToBytes(kContent));
        cades.Decode(e.cades.Encode());
        EXPECT_EQ(CodeOf([&] { cades.Verify(verifier, 0); }), row.code);
        const SignedCades::SignerInfo* signer = cades.GetSigner(0);
        // This bit is expected in the failing rows too: a refused policy does not take back the
        // result of the signature check.
        EXPECT_EQ(signer->GetResult() & 0x1u, 0x1u) << "the signature holds";
        // The policy is kept once loaded (176 and 174 fail the load).
        if (row.code == 0 || (row.code >= 168 && row.code <= 173)) {
            // The data is dereferenced next, so a policy that was not kept must stop the test
            // here.
            ASSERT_NE(signer->GetVerificationData()->GetSignaturePolicy(), nullptr);
            EXPECT_EQ(signer->GetVerificationData()->GetSignaturePolicy()->GetOID(), policy.GetOID());
        }
    }
    // The row with both revocation kinds would have left a 2 here if the conditions had been
    // loaded into the caller's object, so the verification has to work on a copy.
    EXPECT_EQ(chainPolicy.GetRevocationOption(), 0) << "the caller's chain policy is left alone";
    // The switch off: the policy is not looked at.
    SignaturePolicy wrong = FullPolicy();
    // With the check switched on, this identifier would give 176 as in the table; the 0 below
    // shows that setting a policy does not switch on its check.
    wrong.SetOID("1.2.3");
    VerifierCades off;
    off.SetChainPolicy(&chainPolicy);
    off.SetSignaturePolicy(&wrong);
    SignedCades cades(ToBytes(kContent));
    cades.Decode(e.cades.Encode());
    EXPECT_EQ(CodeOf([&] { cades.Verify(off, 0); }), 0);
    // Switched on without a policy or provider: 153.
    VerifierCades none;
    none.SetChainPolicy(&chainPolicy);
    none.SetSignaturePolicyCheck(true);
    // The message has just been verified with success, so the 153 comes from this verifier's
    // settings and not from an earlier state.
    EXPECT_EQ(CodeOf([&] { cades.Verify(none, 0); }), 153);
}

} // namespace
