/*
 * Applies the rules of a signature policy to one signer of a CMS message. The Load methods carry
 * the policy's trust, revocation and timestamp conditions over to an X509ChainPolicy, so they have
 * to run before the chain is built with it. The Verify methods compare the policy, the signer, the
 * message or the finished chain with the rules and return quietly when they are met. A broken rule
 * is logged and thrown through Fail, so the first one ends the check.
 */
#include "cms/SignaturePolicyVerifier.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"
#include "crypt2/VerifierCms.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509ChainPolicy.h"
#include "crypt2/X509Store.h"

#include <tsp/TspCertificate.h>

#include <openssl/objects.h>

#include <algorithm>
#include <ctime>

namespace QelCrypt2Lib {

namespace {

// The dotted text of an OpenSSL object; empty when there is none.
std::string DottedOid(int nid)
{
    // An unknown NID becomes an empty text here, which CheckAlgorithmConstraints later turns into
    // error 101.
    const ASN1_OBJECT* object = nid != NID_undef ? OBJ_nid2obj(nid) : nullptr;
    char text[128] = {};
    if (!object || OBJ_obj2txt(text, sizeof text, object, 1) <= 0)
        return std::string();
    return text;
}

} // namespace

// The three pointers are kept as given, so the objects must outlive the verifier. Null is accepted
// here: each method tests the signer and validator it needs, and a null parameter means no
// exemptions.
SignaturePolicyVerifier::SignaturePolicyVerifier(const SignedCades::SignerInfo* signer,
                                                 const SignaturePolicy* validator,
                                                 const SignaturePolicyValidationParameter* parameter)
    : m_sign(signer), m_validator(validator), m_parameter(parameter),
      m_logger(CryptLogDomain(), L"SignaturePolicyVerifier")
{
}

// Must not return: callers use the pointer or value they have just tested right after this call
// without another check. The first text goes to the log only, the last one into the exception.
void SignaturePolicyVerifier::Fail(const wchar_t* line, int code, const wchar_t* text) const
{
    if (m_logger.IsErrorEnabled())
        m_logger.Error(line);
    ThrowCryptException(code, text);
}

void SignaturePolicyVerifier::RequireSigner(const char* operation) const
{
    if (m_sign)
        return;
    if (m_logger.IsErrorEnabled())
        m_logger.ErrorF(L"%hs: Sign is not set.", operation);
    ThrowCryptException(101, L"_sign=NULL");
}

void SignaturePolicyVerifier::RequireValidator(const char* accessor) const
{
    if (m_validator)
        return;
    if (m_logger.IsErrorEnabled())
        m_logger.ErrorF(L"%hs: Validator is not set.", accessor);
    ThrowCryptException(101, L"_validator=NULL");
}

// Without a validator or a trust condition the chain policy keeps its settings. Values missing
// from the trust point are likewise not touched, so defaults set by the caller survive.
void SignaturePolicyVerifier::LoadChainConditionExtension(X509ChainPolicy* chainPolicy, X509MemoryStore* trustStore)
{
    RequireSigner("LoadChainConditionExtension");
    if (!chainPolicy)
        Fail(L"LoadChainConditionExtension: ChainPolicy is not set.", 101, L"chainPolicy=NULL");
    if (!m_validator)
        return;
    const auto& condition = m_validator->GetCommonRules().signingCertTrustCondition;
    if (!condition || condition->trustTrees.empty())
        return;
    // Only the first trust point counts.
    const CertificateTrustPoint& point = condition->trustTrees.front();
    // A store is needed only when the trust point brings a certificate; otherwise null is allowed.
    if (point.trustpoint.GetX509()) {
        if (!trustStore)
            Fail(L"LoadChainConditionExtension: ChainPolicy trust store is not set.", 101, L"trustStore=NULL");
        trustStore->AddCertificate(X509Certificate(point.trustpoint, true));
    }
    // Tested after the certificate was added, so a store that was empty on entry is attached as
    // well. A store the caller had already filled is attached even if the trust point has no
    // certificate.
    if (trustStore && !trustStore->GetCertificates().empty())
        chainPolicy->SetTrustStore(trustStore);
    // The test is for presence and not for the value, so a limit of 0 is passed on.
    if (point.pathLenConstraint)
        chainPolicy->SetMaxPathLength(*point.pathLenConstraint);
    if (!point.acceptablePolicySet.empty())
        chainPolicy->SetAcceptablePolicies(point.acceptablePolicySet);
    if (point.requireExplicitPolicy)
        chainPolicy->SetRequireExplicitPolicy(true);
    if (point.inhibitPolicyMapping)
        chainPolicy->SetInhibitPolicyMapping(true);
}

// Maps the policy's separate demands for the end certificate and the CA certificates to one mode
// and one option in the chain policy. The setters run step by step, so a throw from the switch
// leaves the option already changed.
void SignaturePolicyVerifier::LoadRevocationConditionExtension(X509ChainPolicy* chainPolicy)
{
    RequireSigner("LoadRevocationConditionExtension");
    if (!chainPolicy)
        Fail(L"LoadRevocationConditionExtension: ChainPolicy is not set.", 101, L"chainPolicy=NULL");
    if (!m_validator)
        return;
    const auto& condition = m_validator->GetCommonRules().signingCertTrustCondition;
    if (!condition || !condition->revReq)
        return;
    const int end = condition->revReq->endCertRevReq.enuRevReq;
    const int ca = condition->revReq->caCerts.enuRevReq;
    // Two combinations can be expressed: the same check for both, or a check for the end
    // certificate with noCheck for the CAs. clrCheck with clrCheck gives option 2, clrCheck with
    // noCheck gives option 1, and clrCheck with ocspCheck fails with 174, as does noCheck with
    // clrCheck.
    if (end == RevReq::noCheck || ca != RevReq::noCheck) {
        if (end != ca)
            Fail(L"LoadRevocationConditionExtension: Not supported revocation mode.", 174,
                 L"Not supported revocation check of chain.");
        chainPolicy->SetRevocationOption(2);
    } else {
        chainPolicy->SetRevocationOption(1);
    }
    switch (end) {
    case RevReq::clrCheck:
        chainPolicy->SetRevocationMode(X509ChainPolicy::revCrl);
        break;
    case RevReq::ocspCheck:
        chainPolicy->SetRevocationMode(X509ChainPolicy::revOcsp);
        break;
    case RevReq::eitherCheck:
        chainPolicy->SetRevocationMode(X509ChainPolicy::revOcspOrCrl);
        break;
    case RevReq::noCheck:
        // Reached only when both sides are noCheck. The branch above has set option 2 by then, so
        // this call has to come later to replace it with 0.
        chainPolicy->SetRevocationOption(0);
        break;
    // Other requirement values have no matching mode and are refused, so that the chain is not
    // checked by a weaker rule than the policy asks for.
    default: {
        const std::wstring detail = L"Revocation mode: " + std::to_wstring(end);
        Fail(L"LoadRevocationConditionExtension: Not supported revocation mode.", 174, detail.c_str());
    }
    }
}

void SignaturePolicyVerifier::LoadTimestampConditionExtension(X509ChainPolicy* chainPolicy)
{
    RequireSigner("LoadTimestampConditionExtension");
    if (!chainPolicy)
        Fail(L"LoadTimestampConditionExtension: ChainPolicy is not set.", 101, L"chainPolicy=NULL");
    if (!m_validator)
        return;
    const auto& condition = m_validator->GetCommonRules().timeStampTrustCondition;
    // Without a caution period the chain policy keeps the default it already has.
    if (!condition || !condition->cautionPeriod)
        return;
    CautionPeriod period;
    period.seconds = condition->cautionPeriod->deltaSeconds;
    period.minutes = condition->cautionPeriod->deltaMinutes;
    period.hours = condition->cautionPeriod->deltaHours;
    period.days = condition->cautionPeriod->deltaDays;
    chainPolicy->SetDefaultCautionPeriod(period);
}

// Looks at the policy passed in, not at m_validator, and needs no signer. Each gap is reported
// with code 175, and the hash value is tested last.
void SignaturePolicyVerifier::VerifyFormat(const SignaturePolicy& policy)
{
    if (policy.GetHashAlgorithmNID() == NID_undef)
        Fail(L"VerifyFormat: HashAlgorithm is not set.", 175, L"GetHashAlgorithmNID() = NID_undef");
    if (policy.GetOID().empty())
        Fail(L"VerifyFormat: Policy OID is not set.", 175, L"GetOID() is empty");
    if (policy.GetDateOfIssue() == 0)
        Fail(L"VerifyFormat: Date of issue is not set.", 175, L"GetDateOfIssue() = 0");
    // Either of the two names is enough; this fails only when both are empty.
    if (policy.GetIssuerName().GetCommonName().empty() && policy.GetIssuerName().GetOrganization().empty())
        Fail(L"VerifyFormat: Issuer name CN or O is not set.", 175,
             L"GetIssuerName().GetCommonName() or GetIssuerName().GetOrganization() is empty");
    if (policy.GetURI().empty())
        Fail(L"VerifyFormat: URL address is not set.", 175, L"GetURI() is empty");
    if (policy.GetFieldOfApplication().empty())
        Fail(L"VerifyFormat: FieldofApplication is not set.", 175, L"GetFieldOfApplication() is empty");
    if (policy.GetNotBefore() == 0)
        Fail(L"VerifyFormat: Validation - GetNotBefore is not set.", 175, L"validator.GetNotBefore() = 0");
    if (policy.GetNotAfter() == 0)
        Fail(L"VerifyFormat: Validation - GetNotAfter is not set.", 175, L"validator.GetNotAfter() = 0");
    const CommonRules& rules = policy.GetCommonRules();
    if (!rules.signerRules)
        Fail(L"VerifyFormat: Validation - SignerRules are not set.", 175, L"commonSignerRules = NULL");
    if (!rules.verifierRules)
        Fail(L"VerifyFormat: Validation - VerifierRules are not set.", 175, L"commonVerifierRules = NULL");
    // The trust condition may be missing altogether, but once present it must be complete. Only
    // the first trust tree is examined, the same one that LoadChainConditionExtension uses. The
    // emptiness test has to come first, as front() on an empty vector is undefined.
    if (rules.signingCertTrustCondition) {
        const SigningCertTrustCondition& condition = *rules.signingCertTrustCondition;
        if (condition.trustTrees.empty())
            Fail(L"VerifyFormat: Validation (TrustCondition) - TrustTrees are not set.", 175,
                 L"GetTrustTrees() is empty");
        if (condition.trustTrees.front().acceptablePolicySet.empty())
            Fail(L"VerifyFormat: Validation (TrustCondition) - Acceptable policies are not set.", 175,
                 L"GetAcceptablePolicySet() is empty");
        if (!condition.trustTrees.front().requireExplicitPolicy)
            Fail(L"VerifyFormat: Validation (TrustCondition) - Explicit policy is not set.", 175,
                 L"GetRequireExplicitPolicy() = NULL");
        if (!condition.revReq)
            Fail(L"VerifyFormat: Validation (RevocationRequirements) - Requirements are not set.", 175,
                 L"GetRevocationRequirements() = NULL");
    }
    if (!rules.timeStampTrustCondition)
        Fail(L"VerifyFormat: Validation - TimeStampCondition is not set.", 175, L"GetTimeStampTrustCondition() = NULL");
    if (!rules.algorithmConstraintSet)
        Fail(L"VerifyFormat: Validation - AlgorithmConstraints are not set.", 175,
             L"GetAlgorithmConstraintSet() = NULL");
    if (policy.GetHashValue().empty())
        Fail(L"VerifyFormat: Policy hash is not set.", 175, L"GetHashValue() is empty");
}

void SignaturePolicyVerifier::VerifyTimeValidity(CryptTime time)
{
    // Zero stands for the current time.
    if (time == 0)
        time = static_cast<CryptTime>(std::time(nullptr));
    if (!m_validator)
        Fail(L"VerifyTimeValidity: Validator is not set.", 101, L"_validator=NULL");
    const CryptTime notBefore = m_validator->GetNotBefore();
    const CryptTime notAfter = m_validator->GetNotAfter();
    if (time < notBefore)
        Fail(L"VerifyTimeValidity: Sign is not yet valid.", 168, L"Signature policy is not yet valid.");
    // Both limits are inclusive: with 1000 and 2000, time 2000 passes and 2001 fails. An end
    // before the start counts as no end, so with 1000 and 0 every time from 1000 on is accepted.
    if (notAfter >= notBefore && time > notAfter)
        Fail(L"VerifyTimeValidity: Sign has expired.", 168, L"Signature policy has expired.");
}

// Checks run from the form of the signature over its attributes to the certificates. A policy
// without signer rules passes.
void SignaturePolicyVerifier::VerifySignerRules(const SignedCades& message)
{
    RequireSigner("VerifySignerRules");
    RequireValidator("GetCommonRules");
    const auto& rules = m_validator->GetCommonRules().signerRules;
    if (!rules)
        return;
    // The rule has three states: unset accepts both forms, true demands a detached signature and
    // false an embedded one.
    if (rules->externalSignedData && *rules->externalSignedData != message.IsDetached())
        Fail(*rules->externalSignedData ? L"VerifySignerRules: Signature should be external."
                                        : L"VerifySignerRules: Signature should be internal.",
             169);
    // Attributes exempted by the parameter are skipped before the signer is asked. The exemption
    // covers signed attributes only; the loop over unsigned ones has none.
    for (const std::string& oid : rules->mandatedSignedAttr) {
        if (m_parameter && std::find(m_parameter->exemptSignedAttributes.begin(),
                                     m_parameter->exemptSignedAttributes.end(),
                                     oid) != m_parameter->exemptSignedAttributes.end())
            continue;
        if (!m_sign->HasSignedAttribute(oid.c_str()))
            Fail(L"VerifySignerRules: Required signed attribute is missing.", 170);
    }
    for (const std::string& oid : rules->mandatedUnsignedAttr)
        if (!m_sign->HasUnsignedAttribute(oid.c_str()))
            Fail(L"VerifySignerRules: Required unsigned attribute is missing.", 170);
    // The rule is judged by the number of references alone: signerOnly needs exactly one and
    // fullPath at least two. Other values of the rule put no limit on the number.
    const size_t references = m_sign->GetSigningCertificate().GetCertificateIdentifiers().size();
    if (rules->mandatedCertificateRef == SignerRules::signerOnly && references != 1)
        Fail(L"VerifySignerRules: Signature should contain only end signer certificate.", 171);
    if (rules->mandatedCertificateRef == SignerRules::fullPath && references < 2)
        Fail(L"VerifySignerRules: Signature should contain full certification path.", 171);
    // Ends the method, so anything added below is also skipped when the caller turns this check
    // off. With no parameter the check takes place.
    if (m_parameter && !m_parameter->checkCmsCertificates)
        return;
    // Counts the certificates carried in the whole message, not those belonging to this signer.
    const size_t carried = message.GetCertificates().size();
    if (rules->mandatedCertificateInfo == SignerRules::signerOnly && carried != 1)
        Fail(L"VerifySignerRules: CMS should contain only end signer certificate.", 171);
    if (rules->mandatedCertificateInfo == SignerRules::fullPath && carried < 2)
        Fail(L"VerifySignerRules: CMS should contain full certification path.", 171);
}

void SignaturePolicyVerifier::VerifyVerifierRules()
{
    RequireSigner("VerifyVerifierRules");
    RequireValidator("GetCommonRules");
    const auto& rules = m_validator->GetCommonRules().verifierRules;
    if (!rules)
        return;
    for (const std::string& oid : rules->mandatedUnsignedAttr)
        if (!m_sign->HasUnsignedAttribute(oid.c_str()))
            Fail(L"VerifyVerifierRules: Required unsigned attribute is missing.", 170);
}

// The chain must already be built. Its elements are tested before the validator, so a missing or
// empty chain is an error even when the policy has no constraints.
void SignaturePolicyVerifier::VerifyAlgorithmConstraints(const X509Chain* chain)
{
    RequireSigner("VerifyAlgorithmConstraints");
    if (!chain)
        Fail(L"VerifyAlgorithmConstraints: Chain is not set.", 101, L"chain=NULL");
    const qelstd::QelVector<X509Certificate> certificates = chain->GetElementCertificates();
    // Needed because front() and back() below are undefined on an empty vector.
    if (certificates.empty())
        Fail(L"VerifyAlgorithmConstraints: Chain is empty.", 101);
    RequireValidator("GetCommonRules");
    const auto& constraints = m_validator->GetCommonRules().algorithmConstraintSet;
    if (!constraints)
        return;
    CheckAlgorithmConstraints(constraints->signerAlgorithmConstraints, DottedOid(m_sign->GetHashAlgorithm()));
    // The last element is held against the CA list and the first against the end certificate list.
    // In a chain of one certificate both are the same, so it has to satisfy both lists.
    CheckAlgorithmConstraints(constraints->caCertAlgorithmConstraints,
                              certificates.back().GetSignatureAlgorithmOid());
    CheckAlgorithmConstraints(constraints->eeCertAlgorithmConstraints,
                              certificates.front().GetSignatureAlgorithmOid());
    for (const TimeStampAttribute& stamp : m_sign->GetTimeStamps()) {
        const QelTsp2Lib::TspCertificate* tsa = stamp.GetTimeStamp().GetTsaCertificate();
        // A timestamp that offers no TSA certificate has nothing to compare and is passed over.
        if (!tsa)
            continue;
        const std::string name = tsa->GetSignatureHashName();
        // The hash name goes through its NID to the dotted form used by the lists. An unknown name
        // gives NID_undef, then an empty OID, and so error 101 instead of being skipped.
        CheckAlgorithmConstraints(constraints->tsaCertAlgorithmConstraints, DottedOid(OBJ_ln2nid(name.c_str())));
    }
}

// Commitment rules are not evaluated; this only makes sure that the policy has none that would
// matter. No rules at all, or one rule without real types, is accepted.
void SignaturePolicyVerifier::VerifyCommitmentRules()
{
    if (!m_validator)
        Fail(L"GetCommitmentRules: Validator is not set.", 101, L"_validator=NULL");
    const std::vector<CommitmentRule>& rules = m_validator->GetCommitmentRules();
    if (rules.empty())
        return;
    if (rules.size() > 1)
        Fail(L"VerifyCommitmentRules: Commitment rules vector has more than 1 item.", 173,
             L"Commitment rules are not supported.");
    const std::vector<SelectedCommitmentType>& types = rules.front().selCommitmentTypes;
    // Here empty is a data member of the entry, not a call. One entry marked that way counts the
    // same as no entries; a second entry or an unmarked one leads to 173.
    if (types.empty() || (types.size() == 1 && types.front().empty))
        return;
    Fail(L"VerifyCommitmentRules: Commitment rules vector has more than 1 item or an item is not empty.", 173,
         L"Commitment rules are not supported.");
}

void SignaturePolicyVerifier::CheckAlgorithmConstraints(const std::vector<AlgAndLength>& list, const std::string& oid)
{
    // Stays outside the try block, so an unknown algorithm keeps its own code 101 and is not
    // turned into 172.
    if (oid.empty())
        Fail(L"CheckAlgorithmConstraints: Search hash OID is not set, unknown algorithm.", 101, L"hashOID is empty");
    try {
        MatchAlgorithm(list, oid);
    } catch (const CryptException&) {
        // Any CryptException out of MatchAlgorithm is reported as 172, and its own code and text
        // are dropped. Exceptions of other types pass through unchanged.
        Fail(L"CheckAlgorithmConstraints: Signature or certificate algorithm mistmatch.", 172);
    }
}

} // namespace QelCrypt2Lib
