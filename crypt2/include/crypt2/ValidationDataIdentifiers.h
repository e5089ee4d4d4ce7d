// References to validation data by hash, as CAdES attributes carry them:
// certificate, CRL and OCSP-response identifiers. Optional members are
// absent until set.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Name.h"

#include <ocsp/ResponderId.h>

#include <openssl/asn1.h>

#include <optional>
#include <string>

namespace QelCrypt2Lib {

class CertificateIdentifier {
public:
    // 0: no serial number.
    explicit CertificateIdentifier(int32_t serialNumber = 0) { SetSerialNumber(serialNumber); }
    virtual ~CertificateIdentifier() = default;

    // 0 removes the serial number.
    void SetSerialNumber(int32_t value);
    // A serial that does not fit 32 bits signed is held as absent.
    void SetSerialNumber(const ASN1_INTEGER* value);
    const std::optional<int32_t>& GetSerialNumber() const { return m_serialNumber; }

    std::string hashAlgorithm;
    ByteArray hashValue;

private:
    std::optional<int32_t> m_serialNumber;
};

class CrlIdentifier {
public:
    virtual ~CrlIdentifier() = default;

    // 0 is kept as a number.
    void SetCrlNumber(int32_t value) { m_crlNumber = value; }
    void SetIssuedTime(CryptTime value) { m_issuedTime = value; }
    void SetIssuer(const X509Name& value) { m_issuer = value; }
    const std::optional<int32_t>& GetCrlNumber() const { return m_crlNumber; }
    const std::optional<CryptTime>& GetIssuedTime() const { return m_issuedTime; }
    const std::optional<X509Name>& GetIssuer() const { return m_issuer; }

    std::string hashAlgorithm;
    ByteArray hashValue;

private:
    std::optional<int32_t> m_crlNumber;
    std::optional<CryptTime> m_issuedTime;
    std::optional<X509Name> m_issuer;
};

class OcspIdentifier {
public:
    virtual ~OcspIdentifier() = default;

    void SetProducedAt(CryptTime value) { m_producedAt = value; }
    void SetResponderId(const QelOcsp2Lib::ResponderId& value) { m_responderId = value; }
    const std::optional<CryptTime>& GetProducedAt() const { return m_producedAt; }
    const std::optional<QelOcsp2Lib::ResponderId>& GetResponderId() const { return m_responderId; }

    std::string hashAlgorithm;
    ByteArray hashValue;

private:
    std::optional<CryptTime> m_producedAt;
    std::optional<QelOcsp2Lib::ResponderId> m_responderId;
};

} // namespace QelCrypt2Lib
