// A certificate as the OCSP library keeps it: its own duplicate of the X509.
#pragma once

#include "ocsp/OcspKey.h"

#include <common/X509CertificateView.h>

#include <memory>

#include <openssl/x509.h>

namespace QelOcsp2Lib {

class OcspCertificate : public qelstd::X509CertificateView {
public:
    // A duplicate of the certificate with its fields: 102 "pCert=NULL" for
    // null, 111 for fields that do not decode, 109 for an unknown signature
    // algorithm.
    explicit OcspCertificate(const X509* cert);
    OcspCertificate(const OcspCertificate& other);
    OcspCertificate& operator=(const OcspCertificate& other);
    virtual ~OcspCertificate();

    // The key view; null unless set.
    const OcspKey* GetKey() const { return m_pKey.get(); }
    void SetKey(const OcspKey& key) { m_pKey.reset(new OcspKey(key)); }

private:
    std::unique_ptr<OcspKey> m_pKey;
};

} // namespace QelOcsp2Lib
