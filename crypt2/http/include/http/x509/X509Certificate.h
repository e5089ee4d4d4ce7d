// The HTTP library's view of an X.509 certificate (client certificate,
// pinned certificates, CA certificates).
#pragma once

#include "http/x509/HttpClientKey.h"

#include <common/X509CertificateView.h>

#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace QelHttpClientLib {

class X509Certificate : public qelstd::X509CertificateView {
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

    // The key view for TLS client authentication; null unless set.
    const HttpClientKey* GetKey() const { return m_pKey.get(); }
    void SetKey(const HttpClientKey& key) { m_pKey.reset(new HttpClientKey(key)); }

private:
    std::unique_ptr<HttpClientKey> m_pKey;
};

} // namespace QelHttpClientLib
