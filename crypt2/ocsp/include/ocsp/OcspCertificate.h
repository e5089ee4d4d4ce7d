// A certificate as the OCSP library keeps it: its own duplicate of the X509.
#pragma once

#include "ocsp/OcspKey.h"

#include <common/X509ViewFields.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/x509.h>

namespace QelOcsp2Lib {

class OcspCertificate {
public:
    // A duplicate of the certificate with its fields: 102 "pCert=NULL" for
    // null, 111 for fields that do not decode, 109 for an unknown signature
    // algorithm.
    explicit OcspCertificate(const X509* cert);
    OcspCertificate(const OcspCertificate& other);
    OcspCertificate& operator=(const OcspCertificate& other);
    virtual ~OcspCertificate();

    X509* GetX509() const { return m_pX509; }
    // The key view; null unless set.
    const OcspKey* GetKey() const { return m_pKey.get(); }
    void SetKey(const OcspKey& key) { m_pKey.reset(new OcspKey(key)); }
    int GetVersion() const { return m_fields.version; }
    int64_t GetNotBefore() const { return m_fields.notBefore; }
    int64_t GetNotAfter() const { return m_fields.notAfter; }
    const BIGNUM* GetSerialNumber() const { return m_fields.serial; }
    int GetSignatureAlgorithm() const { return m_fields.signatureAlgorithm; }
    const std::vector<unsigned char>& GetSubjectDer() const { return m_fields.subjectDer; }
    const std::vector<unsigned char>& GetIssuerDer() const { return m_fields.issuerDer; }
    const std::vector<unsigned char>& GetSubjectKeyId() const { return m_fields.subjectKeyId; }
    const std::vector<unsigned char>& GetAuthorityKeyId() const { return m_fields.authorityKeyId; }
    const std::vector<std::string>& GetExtendedKeyUsages() const { return m_fields.extendedKeyUsages; }

private:
    X509* m_pX509 = nullptr;
    std::unique_ptr<OcspKey> m_pKey;
    qelstd::X509ViewFields m_fields;
};

} // namespace QelOcsp2Lib
