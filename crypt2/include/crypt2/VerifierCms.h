// The caller's settings for verifying a CMS or CAdES signature. The
// settings own their signer certificates and nothing else.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509ChainPolicy.h"

#include <common/QelContainers.h>

#include <string>
#include <vector>

namespace QelCrypt2Lib {

class SignaturePolicy;
class SignaturePolicyProvider;
class SignedCades;

// What the signature-policy verifier is told besides the policy.
struct SignaturePolicyValidationParameter {
    // Signed attributes the mandated-signed-attribute rule does not demand.
    std::vector<std::string> exemptSignedAttributes;
    // Applies that rule to the certificates carried in the CMS as well.
    bool checkCmsCertificates = false;
};

class VerifierCms {
public:
    // VerifyOption: 0 the signer's certificate is not checked, 1 against its
    // issuer, 2 the whole chain (needs a chain policy).
    enum { cptVerifyWholeChain = 2 };

    VerifierCms() = default;
    VerifierCms(const VerifierCms& other);
    VerifierCms& operator=(const VerifierCms& other);
    virtual ~VerifierCms();
    virtual void Clear();

    int32_t GetVerifyOption() const { return m_VerifyOption; }
    void SetVerifyOption(int32_t value) { m_VerifyOption = value; }
    // 0: now (each consumer substitutes the current time itself).
    CryptTime GetVerifyTime() const { return m_VerifyTime; }
    void SetVerifyTime(CryptTime value) { m_VerifyTime = value; }
    // Offered when the message lacks the signer's certificate.
    qelstd::QelVector<X509Certificate>& GetSignerCertificates() { return m_signerCertificates; }
    const qelstd::QelVector<X509Certificate>& GetSignerCertificates() const { return m_signerCertificates; }
    X509ChainPolicy* GetChainPolicy() const { return m_chainPolicy; }
    void SetChainPolicy(X509ChainPolicy* value) { m_chainPolicy = value; }
    // When set, a time stamp generated after VerifyTime is an error.
    bool GetTimeStampTimeCheck() const { return m_timeStampTimeCheck; }
    void SetTimeStampTimeCheck(bool value) { m_timeStampTimeCheck = value; }

private:
    int32_t m_VerifyOption = cptVerifyWholeChain;
    CryptTime m_VerifyTime = 0;
    qelstd::QelVector<X509Certificate> m_signerCertificates;
    X509ChainPolicy* m_chainPolicy = nullptr;
    bool m_timeStampTimeCheck = true;
};

class VerifierCades : public VerifierCms {
public:
    VerifierCades() = default;
    VerifierCades(const VerifierCades& other) = default;
    VerifierCades& operator=(const VerifierCades& other) = default;
    // The CMS settings with the CAdES ones cleared.
    explicit VerifierCades(const VerifierCms& other) : VerifierCms(other) {}
    void Clear() override;
    // A new, empty message for decoding time-stamp tokens; the caller owns
    // it. 180 until a message class is given by a subclass.
    virtual SignedCades* CreateSignedCades() const;

    bool GetSignaturePolicyCheck() const { return m_signaturePolicyCheck; }
    void SetSignaturePolicyCheck(bool value) { m_signaturePolicyCheck = value; }
    // Not owned; when null the provider is asked.
    const SignaturePolicy* GetSignaturePolicy() const { return m_signaturePolicy; }
    void SetSignaturePolicy(const SignaturePolicy* value) { m_signaturePolicy = value; }
    SignaturePolicyProvider* GetSignaturePolicyProvider() const { return m_policyProvider; }
    void SetSignaturePolicyProvider(SignaturePolicyProvider* value) { m_policyProvider = value; }
    const SignaturePolicyValidationParameter* GetValidationParameter() const { return m_validationParameter; }
    void SetValidationParameter(const SignaturePolicyValidationParameter* value) { m_validationParameter = value; }

private:
    bool m_signaturePolicyCheck = false;
    const SignaturePolicy* m_signaturePolicy = nullptr;
    SignaturePolicyProvider* m_policyProvider = nullptr;
    const SignaturePolicyValidationParameter* m_validationParameter = nullptr;
};

} // namespace QelCrypt2Lib
