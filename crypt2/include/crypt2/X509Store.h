// The certificates (and CRLs and OCSP responses) visible to the library,
// whatever holds them, and an OpenSSL X509_STORE built from them.
#pragma once

#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"

#include <common/QelContainers.h>
#include <ocsp/OcspResponse.h>

#include <openssl/x509_vfy.h>

namespace QelCrypt2Lib {

class X509Store {
public:
    X509Store() = default;
    X509Store(const X509Store&) = delete;
    X509Store& operator=(const X509Store&) = delete;
    virtual ~X509Store();

    // The first certificate whose subject equals the name.
    virtual bool FindBySubject(const X509Name& name, X509Certificate& out);
    // Whether this very certificate is held; with loadKey its private key
    // comes along into `cert`.
    virtual bool FindCertificate(X509Certificate& cert, bool loadKey) = 0;
    // The first certificate that issued `cert`.
    virtual bool FindIssuer(const X509Certificate& cert, X509Certificate& out);
    virtual qelstd::QelVector<X509Certificate> GetCertificates() = 0;
    virtual qelstd::QelVector<X509Crl> GetCrls();
    virtual qelstd::QelVector<QelOcsp2Lib::OcspResponse> GetOcspResponses();
    // A new X509_STORE holding every certificate; the store keeps it.
    virtual X509_STORE* BuildX509Store();
    virtual void CloseStore();

protected:
    X509_STORE* m_pX509Store = nullptr;
};

// Certificates (with or without keys), CRLs and OCSP responses held in
// insertion order; nothing is merged or dropped.
class X509MemoryStore : public X509Store {
public:
    X509MemoryStore() = default;
    // Every PEM certificate of the text, up to the first that cannot be read;
    // 102 for a null or empty text and for one longer than INT_MAX.
    explicit X509MemoryStore(const char* pem);
    // The key and certificates of a PKCS#12 file; the end-entity certificate
    // comes first with the key attached. A null password passes none.
    X509MemoryStore(const unsigned char* data, int size, const wchar_t* password);
    ~X509MemoryStore() override;

    void AddCertificate(X509* cert, EVP_PKEY* key);
    void AddCertificate(const X509Certificate& cert);
    void AddCertificates(STACK_OF(X509)* certs);
    void AddCrl(const X509Crl& crl);
    void AddOcspResponse(const QelOcsp2Lib::OcspResponse& response);

    bool FindCertificate(X509Certificate& cert, bool loadKey) override;
    qelstd::QelVector<X509Certificate> GetCertificates() override;
    qelstd::QelVector<X509Crl> GetCrls() override;
    qelstd::QelVector<QelOcsp2Lib::OcspResponse> GetOcspResponses() override;
    // Frees the X509_STORE and empties the certificate list (CRLs and OCSP
    // responses stay).
    void CloseStore() override;

private:
    qelstd::QelVector<X509Certificate> m_certificates;
    qelstd::QelVector<X509Crl> m_crls;
    qelstd::QelVector<QelOcsp2Lib::OcspResponse> m_ocspResponses;
};

} // namespace QelCrypt2Lib
