// A certificate as the OCSP library keeps it: its own duplicate of the X509.
#pragma once

#include <openssl/x509.h>

namespace QelOcsp2Lib {

class OcspCertificate {
public:
    // 102 "pCert=NULL" for null.
    explicit OcspCertificate(const X509* cert);
    OcspCertificate(const OcspCertificate& other);
    OcspCertificate& operator=(const OcspCertificate& other);
    virtual ~OcspCertificate();

    X509* GetX509() const { return m_pX509; }

private:
    X509* m_pX509 = nullptr;
};

} // namespace QelOcsp2Lib
