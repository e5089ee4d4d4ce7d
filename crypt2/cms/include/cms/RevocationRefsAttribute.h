// The complete-revocation-references attribute of CAdES-C
// (1.2.840.113549.1.9.16.2.22): a hash reference for each CRL and each OCSP
// response used.
#pragma once

#include "crypt2/ValidationDataIdentifiers.h"
#include "crypt2/X509Attribute.h"
#include "crypt2/X509Crl.h"

#include <common/QelContainers.h>
#include <ocsp/OcspResponse.h>

#include <vector>

namespace QelCrypt2Lib {

struct ESI_CRL_VALIDATED_ID;
struct ESI_OCSP_RESPONSES_ID;

class RevocationRefsAttribute : public X509Attribute {
public:
    RevocationRefsAttribute() = default;
    // The references hashed by the CryptHash type (0: 102); the lists stay
    // empty until parsed.
    RevocationRefsAttribute(const qelstd::QelVector<X509Crl>& crls,
                            const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses, int hashType);
    explicit RevocationRefsAttribute(X509_ATTRIBUTE* attribute);
    RevocationRefsAttribute(const RevocationRefsAttribute& other);
    RevocationRefsAttribute& operator=(const RevocationRefsAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return false; }
    // A value that is missing or does not decode leaves both lists empty;
    // elements too incomplete to keep are dropped.
    void Parse(X509_ATTRIBUTE* attribute);

    // A new attribute the caller owns. With c CRLs and o responses it holds
    // max(c, o) CrlOcspRefs; entry i names CRL i when i < c and response i
    // when i < o. A CRL without cRLNumber is named by its hash, issuer and
    // issue time.
    static X509_ATTRIBUTE* CreateRevocationRefs(const qelstd::QelVector<X509Crl>& crls,
                                                const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses,
                                                int hashType);

    // Fill one identifier from one decoded element; false when it is too
    // incomplete to keep.
    virtual bool ParseCrlValidatedId(const ESI_CRL_VALIDATED_ID* item, CrlIdentifier& identifier) const;
    virtual bool ParseOcspResponsesId(const ESI_OCSP_RESPONSES_ID* item, OcspIdentifier& identifier) const;

    const std::vector<CrlIdentifier>& GetCrlIdentifiers() const { return m_crlIdentifiers; }
    const std::vector<OcspIdentifier>& GetOcspIdentifiers() const { return m_ocspIdentifiers; }

private:
    std::vector<CrlIdentifier> m_crlIdentifiers;
    std::vector<OcspIdentifier> m_ocspIdentifiers;
};

} // namespace QelCrypt2Lib
