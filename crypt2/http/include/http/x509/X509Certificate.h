// The HTTP library's view of an X.509 certificate (client certificate,
// pinned certificates, CA certificates).
#pragma once

#include "http/x509/HttpClientKey.h"

#include <common/X509ViewFields.h>

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace QelHttpClientLib {

class X509Certificate {
public:
    X509Certificate() = default;
    // 102 for null or size <= 0; 111 when it does not decode; 109 for an
    // unknown signature algorithm.
    X509Certificate(const unsigned char* der, long size);
    X509Certificate(const X509Certificate& other);
    X509Certificate& operator=(const X509Certificate& other);
    virtual ~X509Certificate();

    void Reset();
    // DER; 110 when it does not encode.
    std::vector<unsigned char> Export() const;
    // DER of the SubjectPublicKeyInfo: 102 without certificate, 139 when the
    // key does not encode.
    std::vector<unsigned char> GetSubjectPublicKeyInfo() const;

    X509* GetX509() const { return m_pX509; }
    // The key view for TLS client authentication; null unless set.
    const HttpClientKey* GetKey() const { return m_pKey.get(); }
    void SetKey(const HttpClientKey& key) { m_pKey.reset(new HttpClientKey(key)); }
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
    std::unique_ptr<HttpClientKey> m_pKey;
    qelstd::X509ViewFields m_fields;
};

} // namespace QelHttpClientLib
