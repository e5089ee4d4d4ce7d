// What the HTTP and OCSP libraries' certificate views share: the certificate
// they own and the fields read from it, with their getters.
#pragma once

#include "common/X509ViewFields.h"

#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qelstd {

class X509CertificateView {
public:
    X509* GetX509() const { return m_pX509; }
    int GetVersion() const { return m_fields.version; }
    int64_t GetNotBefore() const { return m_fields.notBefore; }
    int64_t GetNotAfter() const { return m_fields.notAfter; }
    const BIGNUM* GetSerialNumber() const { return m_fields.serial.get(); }
    int GetSignatureAlgorithm() const { return m_fields.signatureAlgorithm; }
    const std::vector<unsigned char>& GetSubjectDer() const { return m_fields.subjectDer; }
    const std::vector<unsigned char>& GetIssuerDer() const { return m_fields.issuerDer; }
    const std::vector<unsigned char>& GetSubjectKeyId() const { return m_fields.subjectKeyId; }
    const std::vector<unsigned char>& GetAuthorityKeyId() const { return m_fields.authorityKeyId; }
    const std::vector<std::string>& GetExtendedKeyUsages() const { return m_fields.extendedKeyUsages; }

protected:
    X509CertificateView() = default;
    // Each view copies in its own way.
    X509CertificateView(const X509CertificateView&) = delete;
    X509CertificateView& operator=(const X509CertificateView&) = delete;
    ~X509CertificateView();

    // Takes `cert` (owned from now on) and reads its fields: 0, or the code
    // of X509ViewFields::Read, the certificate then freed and the fields
    // cleared.
    int Adopt(X509* cert);
    // Frees the certificate and clears the fields.
    void ResetView();

    X509* m_pX509 = nullptr;
    X509ViewFields m_fields;
};

} // namespace qelstd
