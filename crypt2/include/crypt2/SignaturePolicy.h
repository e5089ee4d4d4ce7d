// A parsed signature policy and the provider that finds one by its OID.
#pragma once

#include "crypt2/CommonRules.h"
#include "crypt2/CryptTypes.h"
#include "crypt2/X509Name.h"

#include <string>
#include <vector>

namespace QelCrypt2Lib {

// Copies are deep.
class SignaturePolicy {
public:
    // Declaring the destructor keeps the compiler from generating move operations, so even
    // std::move on a policy makes a full copy.
    virtual ~SignaturePolicy() = default;

    const ByteArray& GetEncoded() const { return m_encoded; }
    // Stores the bytes only; the parsed fields below are not refreshed from them, so whoever fills
    // the object keeps both in step.
    void SetEncoded(const ByteArray& value) { m_encoded = value; }
    // OpenSSL NID of the policy hash algorithm.
    int GetHashAlgorithmNID() const { return m_hashAlgorithmNid; }
    // An OpenSSL NID, not a CryptHash type: SHA-256 is NID_sha256 here but 3 there.
    void SetHashAlgorithmNID(int value) { m_hashAlgorithmNid = value; }
    const ByteArray& GetHashValue() const { return m_hashValue; }
    void SetHashValue(const ByteArray& value) { m_hashValue = value; }
    const std::string& GetOID() const { return m_oid; }
    void SetOID(const std::string& value) { m_oid = value; }
    CryptTime GetDateOfIssue() const { return m_dateOfIssue; }
    void SetDateOfIssue(CryptTime value) { m_dateOfIssue = value; }
    const X509Name& GetIssuerName() const { return m_issuerName; }
    void SetIssuerName(const X509Name& value) { m_issuerName = value; }
    const std::string& GetURI() const { return m_uri; }
    void SetURI(const std::string& value) { m_uri = value; }
    const std::wstring& GetFieldOfApplication() const { return m_fieldOfApplication; }
    void SetFieldOfApplication(const std::wstring& value) { m_fieldOfApplication = value; }
    CryptTime GetNotBefore() const { return m_notBefore; }
    void SetNotBefore(CryptTime value) { m_notBefore = value; }
    // 0: no end of the signing period.
    CryptTime GetNotAfter() const { return m_notAfter; }
    // Test for 0 before comparing: taken as a time it is 1970-01-01, and an open-ended policy
    // would look long expired. The order against the start is not checked.
    void SetNotAfter(CryptTime value) { m_notAfter = value; }
    CommonRules& GetCommonRules() { return m_commonRules; }
    const CommonRules& GetCommonRules() const { return m_commonRules; }
    // Filled in place through the reference; growing the vector can invalidate references to its
    // elements.
    std::vector<CommitmentRule>& GetCommitmentRules() { return m_commitmentRules; }
    const std::vector<CommitmentRule>& GetCommitmentRules() const { return m_commitmentRules; }
    // Unlike the rules above, the two extension lists have no const overload, so they cannot be
    // read through the const pointer a provider returns.
    std::vector<PolicyExtension>& GetSignPolicyExtensions() { return m_signPolicyExtensions; }
    std::vector<PolicyExtension>& GetSignPolicyInfoExtensions() { return m_signPolicyInfoExtensions; }

private:
    ByteArray m_encoded;
    int m_hashAlgorithmNid = 0;
    ByteArray m_hashValue;
    std::string m_oid;
    CryptTime m_dateOfIssue = 0;
    X509Name m_issuerName;
    std::string m_uri;
    std::wstring m_fieldOfApplication;
    CryptTime m_notBefore = 0;
    CryptTime m_notAfter = 0;
    CommonRules m_commonRules;
    std::vector<CommitmentRule> m_commitmentRules;
    std::vector<PolicyExtension> m_signPolicyExtensions;
    std::vector<PolicyExtension> m_signPolicyInfoExtensions;
};

// Looks policies up by OID and keeps ownership: callers must not delete the result, and a
// SignerCades given it stores just the pointer.
class SignaturePolicyProvider {
public:
    virtual ~SignaturePolicyProvider() = default;
    // The policy of an OID text, kept by the provider; null when none.
    virtual const SignaturePolicy* GetSignaturePolicy(const std::string& oid) = 0;
};

} // namespace QelCrypt2Lib
