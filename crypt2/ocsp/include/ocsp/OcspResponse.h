// An OCSPResponse handed in as DER: the plain model of its basic response,
// and the check of its signature and time windows.
#pragma once

#include "ocsp/OcspCertificate.h"
#include "ocsp/OcspSingleResponse.h"

#include <common/Logger.h>
#include <common/QelContainers.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QelOcsp2Lib {

class OcspResponse {
public:
    OcspResponse();
    OcspResponse(const OcspResponse& other);
    OcspResponse& operator=(const OcspResponse& other);
    virtual ~OcspResponse();

    // Clears the model, keeps the bytes and parses them. 107 for null, 113
    // for size 0, 116 when they are no OCSPResponse, 137 for a bad field.
    void Decode(const unsigned char* data, size_t size);
    void Decode(const std::vector<unsigned char>& data);

    const std::vector<unsigned char>& GetEncoded() const { return m_aResponse; }
    std::vector<unsigned char> GetBasicResponse() const;
    int GetStatus() const { return m_eStatus; }
    std::string GetStatusText() const;
    long GetVersion() const { return m_nVersion; }
    int64_t GetProducedAt() const { return m_dtProducedAt; }
    int GetSignatureAlgorithm() const { return m_nSignatureNid; }
    const std::wstring& GetResponderName() const { return m_wszResponderName; }
    const std::vector<unsigned char>& GetResponderKeyHash() const { return m_aResponderKeyHash; }
    const OcspCertificate* GetResponderCertificate() const { return m_pResponderCert.get(); }
    const qelstd::QelVector<OcspSingleResponse>& GetSingleResponses() const { return m_vSingleResponses; }

    // Signature against the CA certificates (only the signature when there
    // are none) and every single response's window with 300 s tolerance.
    void Verify(const std::vector<OcspCertificate>& caCertificates) const;

    // Same DER bytes.
    bool operator==(const OcspResponse& other) const { return m_aResponse == other.m_aResponse; }

private:
    void Reset();
    void Parse(OCSP_RESPONSE* response);

    std::vector<unsigned char> m_aResponse;
    QelCrypt2Lib::Logger m_logger;
    long m_nVersion = 0;
    int64_t m_dtProducedAt = 0;
    int m_nSignatureNid = 0;
    int m_eStatus = 0;
    std::wstring m_wszResponderName;
    std::vector<unsigned char> m_aResponderKeyHash;
    qelstd::QelVector<OcspSingleResponse> m_vSingleResponses;
    std::unique_ptr<OcspCertificate> m_pResponderCert;
};

} // namespace QelOcsp2Lib
