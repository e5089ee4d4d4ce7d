// The ATS hash index of an archive time stamp (ats-hash-index of TS 101 733,
// ats-hash-index-v2 and -v3 of EN 319 122-1): digests of the certificates,
// revocation data and unsigned attributes the archive time stamp covers.
// The index is checked against a signed message and then gives the covered
// objects their proof of existence.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Attribute.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"

#include <ocsp/OcspResponse.h>

#include <openssl/x509.h>

#include <vector>

namespace QelCrypt2Lib {

class TimeStampAttribute;
class ValidationDataStore;

class ATSHashIndexAttributeBase : public X509Attribute {
public:
    ~ATSHashIndexAttributeBase() override;

    void Clear() override;
    // The DER of one attribute: 102 for none, 109 when it is no attribute.
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return false; }
    virtual void Parse(X509_ATTRIBUTE* attribute) = 0;

    // 159 / 160 / 161 when an index entry is not among the message's
    // objects; the unsigned attributes are checked last.
    void VerifyCertificatesAndRevocations(const std::vector<X509Certificate>& certificates,
                                          const std::vector<X509Crl>& crls,
                                          const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses,
                                          const STACK_OF(X509_ATTRIBUTE) * unsignedAttributes) const;
    void VerifyUnsignedAttributes(const STACK_OF(X509_ATTRIBUTE) * unsignedAttributes) const;
    // Gives the covered time stamps `time` as POE (kinds 3 and 4); returns
    // the number of archive time stamps examined.
    int AddTimeStampsToStore(const std::vector<const TimeStampAttribute*>& signatureStamps,
                             const std::vector<const TimeStampAttribute*>& archiveStamps, CryptTime time,
                             ValidationDataStore& store) const;
    // Run after the checks passed: every covered object gets `time` as POE.
    int AddValidationDataToStore(const std::vector<X509Certificate>& certificates, const std::vector<X509Crl>& crls,
                                 const std::vector<QelOcsp2Lib::OcspResponse>& ocspResponses,
                                 const std::vector<const TimeStampAttribute*>& signatureStamps,
                                 const std::vector<const TimeStampAttribute*>& archiveStamps, CryptTime time,
                                 ValidationDataStore* store) const;

    // CryptHash type of the index.
    int GetHashAlgorithm() const { return m_hashAlgorithm; }
    const std::vector<ByteArray>& GetCertificateHashes() const { return m_certificateHashes; }
    const std::vector<ByteArray>& GetRevocationHashes() const { return m_revocationHashes; }
    const std::vector<ByteArray>& GetUnsignedAttributeHashes() const { return m_unsignedAttributeHashes; }

    // The bytes hashed for a CRL entry of the other-revocation kind that
    // carries an OCSP response.
    static ByteArray OcspEntryEncoding(const QelOcsp2Lib::OcspResponse& response);

protected:
    // The texts of one form's failures.
    struct Texts {
        const char* oid;
        const wchar_t* null;
        const wchar_t* oidMismatch; // null: no text
        const wchar_t* sequence;
        const wchar_t* index;
    };
    explicit ATSHashIndexAttributeBase(int hashAlgorithm) : m_hashAlgorithm(hashAlgorithm) {}
    // Reads the attribute with the given form (first form: no algorithm).
    void ParseForm(X509_ATTRIBUTE* attribute, const Texts& texts, bool firstForm);
    // The hash inputs of one unsigned attribute (the first form: the whole
    // attribute, the others: type and value, per value).
    virtual std::vector<ByteArray> AttributeInputs(const X509_ATTRIBUTE* attribute) const = 0;
    // The inputs of an attribute holding `token` as its only value.
    virtual std::vector<ByteArray> TimeStampInputs(const TimeStampAttribute& stamp) const = 0;
    ByteArray Hash(const ByteArray& input) const;

    int m_hashAlgorithm;
    std::vector<ByteArray> m_certificateHashes;
    std::vector<ByteArray> m_revocationHashes;
    std::vector<ByteArray> m_unsignedAttributeHashes;
};

// 0.4.0.1733.2.5; always SHA-256.
class ATSHashIndexAttribute : public ATSHashIndexAttributeBase {
public:
    ATSHashIndexAttribute() : ATSHashIndexAttributeBase(3) {}
    explicit ATSHashIndexAttribute(X509_ATTRIBUTE* attribute);
    void Clear() override;
    void Parse(X509_ATTRIBUTE* attribute) override;
    // The DER of the index (the attribute's value).
    ByteArray Encode() const;

protected:
    std::vector<ByteArray> AttributeInputs(const X509_ATTRIBUTE* attribute) const override;
    std::vector<ByteArray> TimeStampInputs(const TimeStampAttribute& stamp) const override;
};

// 0.4.0.19122.1.4.
class ATSHashIndexV2Attribute : public ATSHashIndexAttributeBase {
public:
    ATSHashIndexV2Attribute() : ATSHashIndexAttributeBase(0) {}
    explicit ATSHashIndexV2Attribute(X509_ATTRIBUTE* attribute);
    void Parse(X509_ATTRIBUTE* attribute) override;

protected:
    std::vector<ByteArray> AttributeInputs(const X509_ATTRIBUTE* attribute) const override;
    std::vector<ByteArray> TimeStampInputs(const TimeStampAttribute& stamp) const override;
};

// 0.4.0.19122.1.5.
class ATSHashIndexV3Attribute : public ATSHashIndexV2Attribute {
public:
    ATSHashIndexV3Attribute() = default;
    explicit ATSHashIndexV3Attribute(X509_ATTRIBUTE* attribute);
    void Parse(X509_ATTRIBUTE* attribute) override;
};

} // namespace QelCrypt2Lib
