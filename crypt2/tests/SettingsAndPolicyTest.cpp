/*
 * Checks how the settings objects for signing and verifying, and the signature policy with its
 * rules, behave when they are copied, assigned and cleared. Certificates are duplicated with their
 * owner, while trust stores, chain policies, signature policies and validation parameters are held
 * as plain pointers that the caller must keep alive. Several tests destroy or clear one object and
 * then read the other, which would expose anything the two still shared. Optional rule fields must
 * keep "absent" apart from 0 and false through a copy.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/CryptException.h"
#include "crypt2/SignaturePolicy.h"
#include "crypt2/SignerCms.h"
#include "crypt2/VerifierCms.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

TEST(SignerSettings, ClearAndCopies)
{
    // The store and the policy are declared before the signer, so they outlive it and the copy,
    // which keep only their addresses.
    X509MemoryStore trust;
    SignaturePolicy policy;
    auto signer = std::make_unique<SignerCades>(ChainCert("good.pem"));
    signer->SetSigningTime(1750000000);
    signer->GetCertificates().push_back(ChainCert("inter.pem"));
    signer->SetTrustStore(&trust);
    signer->SetHashAlgorithm(3);
    signer->SetCertificateOption(2);
    signer->SetAttributeProperties(SignerCms::cptAttributeSigningTime);
    signer->SetSignaturePolicy(&policy);
    signer->SetMimeType(L"application/pdf");
    EXPECT_NE(signer->GetCertificate().GetX509(), nullptr);

    SignerCades copy(*signer);
    EXPECT_NE(copy.GetCertificate().GetX509(), signer->GetCertificate().GetX509()) << "own duplicate";
    // The source is gone before the copy is read, so the list and the text below must belong to
    // the copy.
    signer.reset();
    ASSERT_EQ(copy.GetCertificates().size(), 1u);
    EXPECT_TRUE(copy.GetCertificates()[0].Equals(ChainCert("inter.pem")));
    // The same address, not an equal store: copying a signer does not duplicate the store.
    EXPECT_EQ(copy.GetTrustStore(), &trust);
    EXPECT_EQ(copy.GetMimeType(), L"application/pdf");

    SignerCms& base = copy;
    // Called through the base type, and still the MIME type and the signature policy of the
    // derived class are emptied, so the call has to be dispatched to the derived Clear.
    base.Clear(); // the CAdES fields too
    EXPECT_EQ(copy.GetSigningTime(), 0);
    EXPECT_EQ(copy.GetCertificate().GetX509(), nullptr);
    EXPECT_TRUE(copy.GetCertificates().empty());
    EXPECT_EQ(copy.GetTrustStore(), nullptr);
    EXPECT_EQ(copy.GetHashAlgorithm(), 0);
    EXPECT_EQ(copy.GetCertificateOption(), 0);
    EXPECT_EQ(copy.GetAttributeProperties(), 0);
    EXPECT_EQ(copy.GetVerifyOption(), 0);
    EXPECT_EQ(copy.GetSignaturePolicy(), nullptr);
    EXPECT_TRUE(copy.GetMimeType().empty());
    EXPECT_EQ(policy.GetOID(), "") << "the policy object is left alive";
}

TEST(VerifierSettings, ClearedValuesAndCopies)
{
    X509ChainPolicy chainPolicy;
    VerifierCms cms;
    // A new verifier does not start at 0: the whole chain is checked unless this is changed.
    EXPECT_EQ(cms.GetVerifyOption(), VerifierCms::cptVerifyWholeChain);
    EXPECT_EQ(cms.GetChainPolicy(), nullptr) << "whole-chain checks need a policy first";
    EXPECT_TRUE(cms.GetTimeStampTimeCheck());
    cms.SetVerifyOption(1);
    cms.SetVerifyTime(1750000000);
    cms.SetChainPolicy(&chainPolicy);
    cms.GetSignerCertificates().push_back(ChainCert("good.pem"));

    // Built from the base type: the common settings are taken over and the CAdES ones start at
    // their defaults.
    VerifierCades cades(cms);
    EXPECT_EQ(cades.GetVerifyOption(), 1);
    EXPECT_EQ(cades.GetVerifyTime(), 1750000000);
    EXPECT_FALSE(cades.GetSignaturePolicyCheck());
    EXPECT_EQ(cades.GetChainPolicy(), &chainPolicy);

    SignaturePolicyValidationParameter parameter;
    cades.SetSignaturePolicyCheck(true);
    cades.SetValidationParameter(&parameter);
    VerifierCades copy(cades);
    // Clearing the copy must leave the source as it was. The certificate list is the part where
    // shared ownership would show.
    copy.Clear();
    ASSERT_EQ(cades.GetSignerCertificates().size(), 1u) << "the copied object keeps its certificates";
    EXPECT_NE(cades.GetSignerCertificates()[0].GetX509(), nullptr);
    EXPECT_EQ(cades.GetValidationParameter(), &parameter);
    // Clear goes back to the defaults of a new object and not to zeros, unlike the signer, whose
    // verify option becomes 0.
    EXPECT_EQ(copy.GetVerifyOption(), VerifierCms::cptVerifyWholeChain);
    EXPECT_FALSE(copy.GetSignaturePolicyCheck());
    EXPECT_EQ(copy.GetValidationParameter(), nullptr);
    EXPECT_TRUE(copy.GetSignerCertificates().empty());
}

TEST(SignaturePolicyRules, DeepCopiesKeepAbsentAndZeroApart)
{
    // Held by pointer so that it can be destroyed before its copy is examined.
    auto policy = std::make_unique<SignaturePolicy>();
    CommonRules& rules = policy->GetCommonRules();
    rules.signerRules.emplace();
    // False here and the 0 for requireExplicitPolicy below are deliberate values: a copy that
    // tested the value instead of its presence would lose them.
    rules.signerRules->externalSignedData = false;
    rules.signerRules->mandatedSignedAttr = {"1.2.840.113549.1.9.3"};
    rules.signingCertTrustCondition.emplace();
    CertificateTrustPoint point;
    point.trustpoint = ChainCert("root.pem");
    point.requireExplicitPolicy = 0;
    rules.signingCertTrustCondition->trustTrees.push_back(point);
    rules.timeStampTrustCondition.emplace();
    DeltaTime hour;
    hour.deltaHours = 1;
    rules.timeStampTrustCondition->cautionPeriod = hour;
    rules.algorithmConstraintSet.emplace();
    AlgAndLength sha256;
    sha256.algID = "2.16.840.1.101.3.4.2.1";
    AlgAndLength rsa;
    rsa.algID = "1.2.840.113549.1.1.11";
    rsa.minKeyLength = 2048;
    rules.algorithmConstraintSet->signerAlgorithmConstraints = {sha256, rsa};
    policy->GetCommitmentRules().emplace_back();
    policy->GetCommitmentRules()[0].selCommitmentTypes.push_back({false, "1.2.840.113549.1.9.16.6.1", L"", L""});

    const SignaturePolicy copy(*policy);
    policy.reset();
    const CommonRules& c = copy.GetCommonRules();
    // The value is read on the next line, so its absence has to stop the test.
    ASSERT_TRUE(c.signerRules && c.signerRules->externalSignedData.has_value());
    EXPECT_FALSE(*c.signerRules->externalSignedData) << "present and false";
    EXPECT_FALSE(c.verifierRules.has_value());
    ASSERT_EQ(c.signingCertTrustCondition->trustTrees.size(), 1u);
    const CertificateTrustPoint& p = c.signingCertTrustCondition->trustTrees[0];
    EXPECT_TRUE(p.trustpoint.Equals(ChainCert("root.pem")));
    ASSERT_TRUE(p.requireExplicitPolicy.has_value());
    EXPECT_EQ(*p.requireExplicitPolicy, 0);
    EXPECT_FALSE(p.pathLenConstraint.has_value());
    EXPECT_FALSE(c.signingCertTrustCondition->revReq.has_value());
    const auto& ts = *c.timeStampTrustCondition;
    ASSERT_TRUE(ts.cautionPeriod.has_value());
    // Within a period that is present, the parts that were not set read as 0; only the period as a
    // whole can be absent.
    EXPECT_EQ(ts.cautionPeriod->deltaSeconds, 0);
    EXPECT_EQ(ts.cautionPeriod->deltaMinutes, 0);
    EXPECT_EQ(ts.cautionPeriod->deltaHours, 1);
    EXPECT_EQ(ts.cautionPeriod->deltaDays, 0);
    EXPECT_FALSE(ts.signatureTimestampDelay.has_value());
    EXPECT_EQ(copy.GetCommitmentRules().at(0).selCommitmentTypes.at(0).identifier, "1.2.840.113549.1.9.16.6.1");

    // Only algID takes part in the match; the rest is reported as unchecked.
    const auto& list = c.algorithmConstraintSet->signerAlgorithmConstraints;
    EXPECT_FALSE(list[0].minKeyLength.has_value()) << "absent, not 0";
    // This entry consists of its algID alone, so nothing remains unchecked. The RSA entry also has
    // a minimum key length, which the match reports and does not compare.
    EXPECT_FALSE(MatchAlgorithm(list, sha256.algID).HasUncheckedConstraints());
    EXPECT_TRUE(MatchAlgorithm(list, rsa.algID).HasUncheckedConstraints());
    // An algorithm that is not in the list gives 172, while an empty OID is refused as an argument
    // with 101.
    EXPECT_EQ(CodeOf([&] { MatchAlgorithm(list, "1.2.840.113549.2.5"); }), 172);
    EXPECT_EQ(CodeOf([&] { MatchAlgorithm(list, ""); }), 101);
}

TEST(SignaturePolicyRules, TrustPointAssignment)
{
    CertificateTrustPoint a;
    a.trustpoint = ChainCert("root.pem");
    a.pathLenConstraint = 3;
    a.acceptablePolicySet = {"2.5.29.32.0"};
    CertificateTrustPoint& self = a;
    // An assignment that released its certificate before duplicating the other side's would lose
    // it here, as both are one object.
    a = self;
    EXPECT_TRUE(a.trustpoint.Equals(ChainCert("root.pem")));
    CertificateTrustPoint b;
    b = a;
    // Each object has its own X509, so either can be destroyed first.
    EXPECT_NE(b.trustpoint.GetX509(), a.trustpoint.GetX509());
    EXPECT_EQ(b.pathLenConstraint, 3);
    EXPECT_EQ(b.acceptablePolicySet, a.acceptablePolicySet);
}

} // namespace
