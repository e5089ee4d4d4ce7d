// A certificate the HTTP client borrows for TLS: an extra trust anchor, or
// the client certificate together with its private key. Copies share the
// OpenSSL objects.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace QelHttp {

class HttpCertificate {
public:
    HttpCertificate() = default;
    // Takes a reference of each object (either may be null).
    explicit HttpCertificate(X509* certificate, EVP_PKEY* privateKey = nullptr);

    // A PEM certificate file and, when `keyPath` is not empty, its PEM key
    // file; throws HttpException 102 when one cannot be read.
    static HttpCertificate FromPemFiles(const std::string& certificatePath, const std::string& keyPath = {});

    X509* GetX509() const { return m_certificate.get(); }
    EVP_PKEY* GetPrivateKey() const { return m_key.get(); }

private:
    std::shared_ptr<X509> m_certificate;
    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace QelHttp
