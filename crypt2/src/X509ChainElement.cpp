/*
 * Holds a certificate with its revocation data, where copies get an OCSP response of their own.
 */
#include "crypt2/X509Chain.h"

#include <utility>

namespace QelCrypt2Lib {

X509ChainElement::X509ChainElement(const X509Certificate& cert) : m_certificate(cert, true) {}

X509ChainElement::X509ChainElement(const X509ChainElement& other)
    : m_certificate(other.m_certificate, true), m_crl(other.m_crl)
{
    if (other.m_pOcsp)
        m_pOcsp.reset(new QelOcsp2Lib::OcspResponse(*other.m_pOcsp));
}

X509ChainElement::X509ChainElement(X509ChainElement&& other) noexcept
{
    m_certificate.Swap(other.m_certificate);
    m_crl.Swap(other.m_crl);
    m_pOcsp.swap(other.m_pOcsp);
}

// Taking other by value serves copy and move alike; the swaps exchange the contents, and other
// frees the old ones.
X509ChainElement& X509ChainElement::operator=(X509ChainElement other) noexcept
{
    m_certificate.Swap(other.m_certificate);
    m_crl.Swap(other.m_crl);
    m_pOcsp.swap(other.m_pOcsp);
    return *this;
}

X509ChainElement::~X509ChainElement() = default;

void X509ChainElement::SetOcspResponse(const QelOcsp2Lib::OcspResponse& response)
{
    // The copy is made before the old response is freed, so response may be the element's own.
    m_pOcsp.reset(new QelOcsp2Lib::OcspResponse(response));
}

} // namespace QelCrypt2Lib
