// The revocation-values attribute of CAdES-X-Long
// (1.2.840.113549.1.9.16.2.24): the CRLs and the OCSP responses themselves,
// the responses as their BasicOCSPResponse.
#pragma once

#include "crypt2/X509Attribute.h"
#include "crypt2/X509Crl.h"

#include <common/QelContainers.h>
#include <ocsp/OcspResponse.h>

#include <vector>

namespace QelCrypt2Lib {

class RevocationValuesAttribute : public X509Attribute {
public:
    RevocationValuesAttribute() = default;
    // The lists stay empty until parsed.
    RevocationValuesAttribute(const qelstd::QelVector<X509Crl>& crls,
                              const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses);
    explicit RevocationValuesAttribute(X509_ATTRIBUTE* attribute);
    RevocationValuesAttribute(const RevocationValuesAttribute& other);
    RevocationValuesAttribute& operator=(const RevocationValuesAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return false; }
    // A value that is missing or does not decode leaves the lists empty;
    // each basic response read back is a whole successful OCSP response.
    void Parse(X509_ATTRIBUTE* attribute);

    // A new attribute the caller owns; only successful responses.
    static X509_ATTRIBUTE* CreateRevocationValues(const qelstd::QelVector<X509Crl>& crls,
                                                  const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses);

    const std::vector<X509Crl>& GetCrls() const { return m_crls; }
    const std::vector<QelOcsp2Lib::OcspResponse>& GetOcspResponses() const { return m_ocspResponses; }

private:
    std::vector<X509Crl> m_crls;
    std::vector<QelOcsp2Lib::OcspResponse> m_ocspResponses;
};

} // namespace QelCrypt2Lib
