/*
 * Holds the settings for verifying CMS and CAdES signatures, copies them and resets them to their
 * defaults. It also creates the message object that a verification decodes into. A new member has
 * to be added to copy constructor, assignment and Clear alike.
 */
#include "crypt2/VerifierCms.h"

#include "crypt2/CryptException.h"

#include <cms/SignedCades.h>

namespace QelCrypt2Lib {

VerifierCms::VerifierCms(const VerifierCms& other)
    : m_VerifyOption(other.m_VerifyOption), m_VerifyTime(other.m_VerifyTime), m_chainPolicy(other.m_chainPolicy),
      m_timeStampTimeCheck(other.m_timeStampTimeCheck)
{
    for (const X509Certificate& cert : other.m_signerCertificates)
        m_signerCertificates.push_back(X509Certificate(cert, true));
}

VerifierCms& VerifierCms::operator=(const VerifierCms& other)
{
    if (this != &other) {
        // Copying the certificates can throw, so it happens in a temporary before this object is
        // touched.
        VerifierCms copy(other);
        m_VerifyOption = copy.m_VerifyOption;
        m_VerifyTime = copy.m_VerifyTime;
        std::swap(m_signerCertificates, copy.m_signerCertificates);
        m_chainPolicy = copy.m_chainPolicy;
        m_timeStampTimeCheck = copy.m_timeStampTimeCheck;
    }
    return *this;
}

VerifierCms::~VerifierCms() = default;

void VerifierCms::Clear()
{
    // Clear does not mean all zero: the whole chain is verified again and the time check of time
    // stamps is switched back on.
    m_VerifyOption = cptVerifyWholeChain;
    m_VerifyTime = 0;
    m_signerCertificates.clear();
    m_chainPolicy = nullptr;
    m_timeStampTimeCheck = true;
}

void VerifierCades::Clear()
{
    VerifierCms::Clear();
    m_signaturePolicyCheck = false;
    m_signaturePolicy = nullptr;
    m_policyProvider = nullptr;
    m_validationParameter = nullptr;
}

SignedCades* VerifierCades::CreateSignedCades() const
{
    // The caller owns the new object; VerifierTimeStamp puts it into a unique_ptr.
    return new SignedCades();
}

} // namespace QelCrypt2Lib
