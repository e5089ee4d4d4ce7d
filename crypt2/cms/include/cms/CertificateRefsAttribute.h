// The complete-certificate-references attribute of CAdES-C
// (1.2.840.113549.1.9.16.2.21): a hash and the issuer and serial of each
// certificate of the signer's validation path.
#pragma once

#include "crypt2/ValidationDataIdentifiers.h"
#include "crypt2/X509Attribute.h"
#include "crypt2/X509Certificate.h"

#include <common/QelContainers.h>

#include <vector>

namespace QelCrypt2Lib {

class CertificateRefsAttribute : public X509Attribute {
public:
    CertificateRefsAttribute() = default;
    // The references of the certificates, hashed by the CryptHash type (0:
    // 102). The identifiers stay empty until parsed.
    CertificateRefsAttribute(const qelstd::QelVector<X509Certificate>& certificates, int hashType);
    explicit CertificateRefsAttribute(X509_ATTRIBUTE* attribute);
    CertificateRefsAttribute(const CertificateRefsAttribute& other);
    CertificateRefsAttribute& operator=(const CertificateRefsAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return false; }
    // A value that is missing or does not decode leaves no identifiers.
    void Parse(X509_ATTRIBUTE* attribute);

    // A new attribute the caller owns: one OtherCertID per certificate in
    // list order, each with its issuer and serial.
    static X509_ATTRIBUTE* CreateCertificateRefs(const qelstd::QelVector<X509Certificate>& certificates, int hashType);

    const std::vector<CertificateIdentifier>& GetCertificateIdentifiers() const { return m_identifiers; }

private:
    std::vector<CertificateIdentifier> m_identifiers;
};

} // namespace QelCrypt2Lib
