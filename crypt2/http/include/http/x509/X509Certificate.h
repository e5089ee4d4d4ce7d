// The HTTP library's view of an X.509 certificate (client certificate,
// pinned certificates, CA certificates).
#pragma once

#include "http/x509/HttpClientKey.h"

#include <openssl/bn.h>
#include <openssl/x509.h>

#include <cstdint>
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
    int GetVersion() const { return m_nVersion; }
    int64_t GetNotBefore() const { return m_tNotBefore; }
    int64_t GetNotAfter() const { return m_tNotAfter; }
    const BIGNUM* GetSerialNumber() const { return m_pSerialNumber; }
    int GetSignatureAlgorithm() const { return m_nSignatureAlgorithm; }
    const std::vector<unsigned char>& GetSubjectDer() const { return m_aSubjectDer; }
    const std::vector<unsigned char>& GetIssuerDer() const { return m_aIssuerDer; }
    const std::vector<unsigned char>& GetSubjectKeyId() const { return m_aSubjectKeyId; }
    const std::vector<unsigned char>& GetAuthorityKeyId() const { return m_aAuthorityKeyId; }
    const std::vector<std::string>& GetExtendedKeyUsages() const { return m_extendedKeyUsages; }

private:
    void Parse();

    X509* m_pX509 = nullptr;
    std::unique_ptr<HttpClientKey> m_pKey;
    int m_nVersion = 0;
    int64_t m_tNotBefore = 0;
    int64_t m_tNotAfter = 0;
    BIGNUM* m_pSerialNumber = nullptr;
    int m_nSignatureAlgorithm = 0;
    std::vector<unsigned char> m_aSubjectDer;
    std::vector<unsigned char> m_aIssuerDer;
    std::vector<unsigned char> m_aSubjectKeyId;
    std::vector<unsigned char> m_aAuthorityKeyId;
    std::vector<std::string> m_extendedKeyUsages;
};

} // namespace QelHttpClientLib
