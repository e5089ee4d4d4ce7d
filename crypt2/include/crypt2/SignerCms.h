// What the CMS and CAdES signing code needs to know about one signer. The
// settings own their certificate copies and nothing else.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Store.h"

#include <common/QelContainers.h>

#include <string>

namespace QelTsp2Lib {
class TspClient;
}

namespace QelCrypt2Lib {

class SignaturePolicy;

class SignerCms {
public:
    // SignedAttributes: 0 none (OpenSSL's CMS_NOATTR), 1 the standard ones
    // with the signing time; any other value acts as 1.
    enum { cptAttributeSigningTime = 1 };

    SignerCms();
    // The certificate is duplicated; its attached key is shared.
    explicit SignerCms(const X509Certificate& certificate);
    SignerCms(const SignerCms& other);
    SignerCms& operator=(const SignerCms& other);
    virtual ~SignerCms();
    virtual void Clear();

    // 0: the moment of signing.
    CryptTime GetSigningTime() const { return m_SigningTime; }
    void SetSigningTime(CryptTime value) { m_SigningTime = value; }
    const X509Certificate& GetCertificate() const { return m_Certificate; }
    void SetCertificate(const X509Certificate& value) { m_Certificate = X509Certificate(value, true); }
    // Further certificates always put into the message.
    qelstd::QelVector<X509Certificate>& GetCertificates() { return m_Certificates; }
    const qelstd::QelVector<X509Certificate>& GetCertificates() const { return m_Certificates; }
    X509Store* GetTrustStore() const { return m_TrustStore; }
    void SetTrustStore(X509Store* value) { m_TrustStore = value; }
    // The extra certificates for building the signer's path.
    X509Store* GetCaStore() const { return m_ExtraStore; }
    void SetCaStore(X509Store* value) { m_ExtraStore = value; }
    // CryptHash type; 0: the digest of the certificate's own signature.
    int GetHashAlgorithm() const { return m_HashAlgorithm; }
    void SetHashAlgorithm(int value) { m_HashAlgorithm = value; }
    // 0 none from the signer, 1 its certificate, 2 its path without the
    // root, 3 the whole path.
    int32_t GetCertificateOption() const { return m_IncludeCertificates; }
    void SetCertificateOption(int32_t value) { m_IncludeCertificates = value; }
    int32_t GetAttributeProperties() const { return m_SignedAttributes; }
    void SetAttributeProperties(int32_t value) { m_SignedAttributes = value; }
    // The X509Certificate::Verify option the certificate is checked with
    // before signing.
    int32_t GetVerifyOption() const { return m_CertificateVerifyOption; }
    void SetVerifyOption(int32_t value) { m_CertificateVerifyOption = value; }
    QelTsp2Lib::TspClient* GetTspClient() const { return m_TspClient; }
    void SetTspClient(QelTsp2Lib::TspClient* value) { m_TspClient = value; }

private:
    CryptTime m_SigningTime = 0;
    X509Certificate m_Certificate;
    qelstd::QelVector<X509Certificate> m_Certificates;
    X509Store* m_TrustStore = nullptr;
    X509Store* m_ExtraStore = nullptr;
    int m_HashAlgorithm = 0;
    int32_t m_IncludeCertificates = 0;
    int32_t m_SignedAttributes = 0;
    int32_t m_CertificateVerifyOption = 0;
    QelTsp2Lib::TspClient* m_TspClient = nullptr;
};

class SignerCades : public SignerCms {
public:
    SignerCades() = default;
    explicit SignerCades(const X509Certificate& certificate) : SignerCms(certificate) {}
    void Clear() override;

    // Not owned; put into the signature-policy attribute.
    const SignaturePolicy* GetSignaturePolicy() const { return m_SignaturePolicy; }
    void SetSignaturePolicy(const SignaturePolicy* value) { m_SignaturePolicy = value; }
    // Empty: no MIME-type attribute.
    const std::wstring& GetMimeType() const { return m_MimeType; }
    void SetMimeType(const std::wstring& value) { m_MimeType = value; }

private:
    const SignaturePolicy* m_SignaturePolicy = nullptr;
    std::wstring m_MimeType;
};

} // namespace QelCrypt2Lib
