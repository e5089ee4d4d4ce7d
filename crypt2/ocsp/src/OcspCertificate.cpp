#include "ocsp/OcspCertificate.h"

#include "ocsp/OcspError.h"

#include "crypt2/OcspException.h"

namespace QelOcsp2Lib {

OcspCertificate::OcspCertificate(const X509* cert)
{
    if (!cert)
        throw OcspException(102, L"pCert=NULL", OcspMessage(102));
    m_pX509 = X509_dup(cert);
    if (!m_pX509)
        throw OcspException(104, L"", OcspMessage(104));
}

OcspCertificate::OcspCertificate(const OcspCertificate& other) : OcspCertificate(other.m_pX509) {}

OcspCertificate& OcspCertificate::operator=(const OcspCertificate& other)
{
    if (this != &other) {
        OcspCertificate copy(other);
        std::swap(m_pX509, copy.m_pX509);
    }
    return *this;
}

OcspCertificate::~OcspCertificate()
{
    X509_free(m_pX509);
}

} // namespace QelOcsp2Lib
