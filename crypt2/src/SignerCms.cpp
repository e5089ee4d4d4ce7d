/*
 * Holds the settings for creating a CMS signature and copies or resets them as a whole. The member
 * lists of copy constructor, assignment and Clear must stay in step: a member added to the class
 * but left out of one of them is lost or survives a reset.
 */
#include "crypt2/SignerCms.h"

namespace QelCrypt2Lib {

SignerCms::SignerCms() = default;

SignerCms::SignerCms(const X509Certificate& certificate) : m_Certificate(certificate, true) {}

SignerCms::SignerCms(const SignerCms& other)
    : m_SigningTime(other.m_SigningTime), m_Certificate(other.m_Certificate, true),
      m_TrustStore(other.m_TrustStore), m_ExtraStore(other.m_ExtraStore), m_HashAlgorithm(other.m_HashAlgorithm),
      m_IncludeCertificates(other.m_IncludeCertificates), m_SignedAttributes(other.m_SignedAttributes),
      m_CertificateVerifyOption(other.m_CertificateVerifyOption), m_TspClient(other.m_TspClient)
{
    // Copied one by one because each certificate needs the two-argument constructor, which a plain
    // vector copy would not call.
    for (const X509Certificate& cert : other.m_Certificates)
        m_Certificates.push_back(X509Certificate(cert, true));
}

SignerCms& SignerCms::operator=(const SignerCms& other)
{
    if (this != &other) {
        // The full copy exists before the first member changes, so an exception while certificates
        // are copied leaves this object as it was.
        SignerCms copy(other);
        std::swap(m_SigningTime, copy.m_SigningTime);
        m_Certificate.Swap(copy.m_Certificate);
        std::swap(m_Certificates, copy.m_Certificates);
        m_TrustStore = copy.m_TrustStore;
        m_ExtraStore = copy.m_ExtraStore;
        m_HashAlgorithm = copy.m_HashAlgorithm;
        m_IncludeCertificates = copy.m_IncludeCertificates;
        m_SignedAttributes = copy.m_SignedAttributes;
        m_CertificateVerifyOption = copy.m_CertificateVerifyOption;
        m_TspClient = copy.m_TspClient;
    }
    return *this;
}

SignerCms::~SignerCms() = default;

void SignerCms::Clear()
{
    m_SigningTime = 0;
    m_Certificate.Clear();
    m_Certificates.clear();
    m_TrustStore = nullptr;
    m_ExtraStore = nullptr;
    m_HashAlgorithm = 0;
    m_IncludeCertificates = 0;
    m_SignedAttributes = 0;
    m_CertificateVerifyOption = 0;
    m_TspClient = nullptr;
}

void SignerCades::Clear()
{
    // The base part is reset by its own Clear, so members added to SignerCms need no mention here.
    SignerCms::Clear();
    m_SignaturePolicy = nullptr;
    m_MimeType.clear();
}

} // namespace QelCrypt2Lib
