// The ESS signing-certificate attribute of a CAdES signer: version 1
// (1.2.840.113549.1.9.16.2.12) for SHA-1, version 2
// (1.2.840.113549.1.9.16.2.47) for every other digest.
#pragma once

#include "crypt2/ValidationDataIdentifiers.h"
#include "crypt2/X509Attribute.h"
#include "crypt2/X509Certificate.h"

#include <vector>

namespace QelCrypt2Lib {

class SigningCertificateAttribute : public X509Attribute {
public:
    SigningCertificateAttribute() = default;
    // The attribute for the signer's certificate alone, hashed by the
    // CryptHash type (0: the hash of the certificate's own signature).
    // The identifiers stay empty until parsed.
    SigningCertificateAttribute(const X509Certificate& certificate, int hashType);
    explicit SigningCertificateAttribute(X509_ATTRIBUTE* attribute);
    SigningCertificateAttribute(const SigningCertificateAttribute& other);
    SigningCertificateAttribute& operator=(const SigningCertificateAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return true; }
    // Either version; a value that does not decode leaves no identifiers.
    void Parse(X509_ATTRIBUTE* attribute);

    const std::vector<CertificateIdentifier>& GetCertificateIdentifiers() const { return m_identifiers; }

private:
    std::vector<CertificateIdentifier> m_identifiers;
};

} // namespace QelCrypt2Lib
