// One SingleResponse of an OCSP answer.
#pragma once

#include <common/Logger.h>

#include <openssl/bn.h>
#include <openssl/ocsp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelOcsp2Lib {

// A value type: the constructor copies what it needs out of the OpenSSL object, so that object may
// be freed afterwards. The serial number is the one raw resource held here, hence the hand-written
// copy, assignment and destructor.
class OcspSingleResponse {
public:
    // Same numbers as OpenSSL's V_OCSP_CERTSTATUS values, since the status is stored without
    // conversion.
    enum CertStatus { Good = 0, Revoked = 1, Unknown = 2 };

    explicit OcspSingleResponse(OCSP_SINGLERESP* single);
    OcspSingleResponse(const OcspSingleResponse& other);
    OcspSingleResponse& operator=(OcspSingleResponse other);
    virtual ~OcspSingleResponse();

    // Times in seconds since 1970 UTC; 0 when absent.
    int64_t GetThisUpdate() const { return m_dtThisUpdate; }
    int64_t GetNextUpdate() const { return m_dtNextUpdate; }
    int64_t GetRevocationTime() const { return m_dtRevocationTime; }
    int GetRevocationReason() const { return m_nReason; }
    int GetCertificateStatus() const { return m_eCertStatus; }
    // Still owned by this object; assigning to the object or destroying it ends the pointer's
    // life.
    const BIGNUM* GetCertificateSerialNumber() const { return m_pSerialNumber; }
    const std::vector<unsigned char>& GetIssuerNameHash() const { return m_aIssuerNameHash; }
    const std::vector<unsigned char>& GetIssuerKeyHash() const { return m_aIssuerKeyHash; }
    std::string GetCertificateSerialNumberDec() const;

    // 138 when now lies outside thisUpdate..nextUpdate, widened by the
    // tolerance either way.
    void CheckValidity(long toleranceSeconds) const;

private:
    QelCrypt2Lib::Logger m_logger;
    int64_t m_dtThisUpdate = 0;
    int64_t m_dtNextUpdate = 0;
    int64_t m_dtRevocationTime = 0;
    // -1 stands for no reason given, because 0 is itself a valid reason (unspecified).
    int m_nReason = -1;
    int m_eCertStatus = Unknown;
    BIGNUM* m_pSerialNumber = nullptr;
    std::vector<unsigned char> m_aIssuerNameHash;
    std::vector<unsigned char> m_aIssuerKeyHash;
};

} // namespace QelOcsp2Lib
