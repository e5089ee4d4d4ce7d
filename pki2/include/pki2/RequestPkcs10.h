// A PKCS#10 certification request: subject attributes, requested extensions
// (alternative names, basic constraints, key usage, extended key usage) and
// further request attributes, signed with a private key of any provider.
// Builder failures raise QelPKI2Exception.
#pragma once

#include "pki2/Export.h"
#include "pki2/Pkcs10.h"

#include <common/QelContainers.h>

#include <openssl/types.h>

#include <memory>

namespace QelCrypt2Lib {
class X509Certificate;
}

namespace QelPKI2Lib {

class ICertificate;
class IPrivateKey;

class QELPKI2_EXPORT RequestPkcs10 {
public:
    using String = qelstd::QelBasicString<char>;
    using WString = qelstd::QelBasicString<wchar_t>;
    using Bytes = qelstd::QelArray<unsigned char>;

    RequestPkcs10();
    RequestPkcs10& operator=(const RequestPkcs10& other);
    virtual ~RequestPkcs10();

    void AddSubjectAttribute(const String& oid, const String& value, int type);
    void AddSubjectAttribute(const String& oid, const WString& value, int type);
    void RemoveSubjectAttribute(const String& oid);
    void UpdateSubjectAttribute(const String& oid, const String& value, int type);
    void UpdateSubjectAttribute(const String& oid, const WString& value, int type);

    void AddSubjectAlternativeName(int type, const String& value, bool critical);
    void AddSubjectAlternativeName(int type, const WString& value, bool critical);
    void AddSubjectAlternativeName(int type, const qelstd::QelVector<String>& values, bool critical);
    void AddSubjectAlternativeName_DirectoryName(const String& oid, const String& value, int type, bool critical);
    void AddSubjectAlternativeName_DirectoryName(const String& oid, const WString& value, int type, bool critical);
    void AddSubjectAlternativeName_OtherName(const String& oid, const String& value, int type, bool critical);
    void AddSubjectAlternativeName_OtherName(const String& oid, const WString& value, int type, bool critical);

    void AddExtendedKeyUsage(const String& oid, bool critical);
    void SetKeyUsage(int usage, bool critical);
    void SetKeyUsageAll(int usages, bool critical);
    void SetKeyUsageCritical(bool critical);
    void ClearKeyUsage();
    int GetKeyUsage() const;
    void SetBasicConstraints(bool ca, int pathLength, bool critical);
    void AddAttribute(const String& oid, const Bytes& der);

    // The DER request signed by the key; `skid` gets its subject key
    // identifier. Padding -1 or 1 is PKCS#1 v1.5, 6 PSS.
    Bytes Create(const std::shared_ptr<IPrivateKey>& key, const String& signatureAlgorithm, String& skid,
                 int padding);

    // Appends the certificate's subject, alternative names, key usage and
    // extended key usage. Without `keepIssuedIdentifiers` the authority's
    // serial number ("QEL - ...") and user identifier are left out.
    void LoadDataFromCert(const QelCrypt2Lib::X509Certificate& certificate, bool keepIssuedIdentifiers);

    // The request as the content of a CMS message signed with SHA-256 by the
    // key of the certificate being renewed, the certificate included.
    static Bytes SignByRenewedCert(const Bytes& request, ICertificate* certificate);

    // True only for a request that decodes and whose signature the key
    // verifies; raises nothing.
    static bool VerifySignature(const Bytes& request, EVP_PKEY* publicKey);

private:
    void Reset();
    // Records the pending request of a Windows provider's key in the user's
    // "REQUEST" store: a certificate of the request's subject and key, valid
    // 40 days, bound to the key's container.
    static void CreateSelfSignedCert(IPrivateKey& key, const Bytes& request);

    qelCertReqPKCS10::Pkcs10 m_builder;
};

} // namespace QelPKI2Lib
