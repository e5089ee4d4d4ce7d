/*
 * Builds certificates that own a duplicate of the X509 and an optional key; copying runs the
 * duplicating constructor again, and assignment swaps with such a copy, so a failed copy leaves
 * the target as it was.
 */
#include "ocsp/OcspCertificate.h"

#include "ocsp/OcspError.h"

#include "crypt2/OcspException.h"

namespace QelOcsp2Lib {

OcspCertificate::OcspCertificate(const X509* cert)
{
    if (!cert)
        throw OcspException(102, L"pCert=NULL", OcspMessage(102));
    X509* copy = X509_dup(cert);
    if (!copy)
        throw OcspException(104, L"", OcspMessage(104));
    if (const int code = Adopt(copy))
        throw OcspException(code, L"", OcspMessage(code));
}

// A source that holds no X509 fails with 102, as null does.
OcspCertificate::OcspCertificate(const OcspCertificate& other) : OcspCertificate(other.m_pX509)
{
    if (other.m_pKey)
        m_pKey.reset(new OcspKey(*other.m_pKey));
}

OcspCertificate& OcspCertificate::operator=(const OcspCertificate& other)
{
    if (this != &other) {
        OcspCertificate copy(other);
        std::swap(m_pX509, copy.m_pX509);
        std::swap(m_pKey, copy.m_pKey);
        std::swap(m_fields, copy.m_fields);
    }
    return *this;
}

OcspCertificate::~OcspCertificate() = default;

} // namespace QelOcsp2Lib
