// Applies an explicit signature policy to one CAdES signer: before the
// chain is built its trust, revocation and time-stamp conditions become
// settings of the chain policy; afterwards the signature is checked against
// the policy's format, signing period, signer and verifier rules, algorithm
// constraints and commitment rules. Built on the stack for one use.
#pragma once

#include "cms/SignedCades.h"
#include "crypt2/SignaturePolicy.h"

#include <common/Logger.h>

#include <string>
#include <vector>

namespace QelCrypt2Lib {

class X509Chain;
class X509ChainPolicy;
class X509MemoryStore;
struct SignaturePolicyValidationParameter;

class SignaturePolicyVerifier {
public:
    // Nothing is owned; `parameter` may be null.
    SignaturePolicyVerifier(const SignedCades::SignerInfo* signer, const SignaturePolicy* validator,
                            const SignaturePolicyValidationParameter* parameter);
    SignaturePolicyVerifier(const SignaturePolicyVerifier&) = delete;
    SignaturePolicyVerifier& operator=(const SignaturePolicyVerifier&) = delete;

    // The first trust point of the signing-certificate trust condition:
    // its certificate into `trustStore` (which becomes the policy's trust
    // store), its path length and policy settings into the chain policy.
    void LoadChainConditionExtension(X509ChainPolicy* chainPolicy, X509MemoryStore* trustStore);
    // The revocation requirements as revocation option and mode; 174 for
    // the combinations the chain cannot check.
    void LoadRevocationConditionExtension(X509ChainPolicy* chainPolicy);
    // The time-stamp trust condition's caution period as the default one.
    void LoadTimestampConditionExtension(X509ChainPolicy* chainPolicy);

    // Each throws its CryptException (175, 168, 169 to 173) or returns.
    void VerifyFormat(const SignaturePolicy& policy);
    // Both bounds of the signing period are inclusive; 0 means now.
    void VerifyTimeValidity(CryptTime time);
    void VerifySignerRules(const SignedCades& message);
    void VerifyVerifierRules();
    void VerifyAlgorithmConstraints(const X509Chain* chain);
    void VerifyCommitmentRules();
    // The OID must be an entry's algorithm (key lengths are not checked);
    // 172 otherwise, also for an empty list.
    void CheckAlgorithmConstraints(const std::vector<AlgAndLength>& list, const std::string& oid);

private:
    [[noreturn]] void Fail(const wchar_t* line, int code, const wchar_t* text = L"") const;
    void RequireSigner(const char* operation) const;
    void RequireValidator(const char* accessor) const;

    const SignedCades::SignerInfo* m_sign;
    const SignaturePolicy* m_validator;
    const SignaturePolicyValidationParameter* m_parameter;
    Logger m_logger;
};

} // namespace QelCrypt2Lib
