// The certificate-values attribute of CAdES-X-Long
// (1.2.840.113549.1.9.16.2.23): the certificates of the validation path.
#pragma once

#include "crypt2/X509Attribute.h"
#include "crypt2/X509Certificate.h"

#include <common/QelContainers.h>

#include <vector>

namespace QelCrypt2Lib {

class CertificateValuesAttribute : public X509Attribute {
public:
    CertificateValuesAttribute() = default;
    // The list stays empty until parsed.
    explicit CertificateValuesAttribute(const qelstd::QelVector<X509Certificate>& certificates);
    explicit CertificateValuesAttribute(X509_ATTRIBUTE* attribute);
    CertificateValuesAttribute(const CertificateValuesAttribute& other);
    CertificateValuesAttribute& operator=(const CertificateValuesAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return false; }
    // A value that is missing or does not decode leaves the list empty.
    void Parse(X509_ATTRIBUTE* attribute);

    // A new attribute the caller owns, the certificates in list order.
    static X509_ATTRIBUTE* CreateCertificateValues(const qelstd::QelVector<X509Certificate>& certificates);

    const std::vector<X509Certificate>& GetCertificates() const { return m_certificates; }

private:
    std::vector<X509Certificate> m_certificates;
};

} // namespace QelCrypt2Lib
