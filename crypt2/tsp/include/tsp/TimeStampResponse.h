// A TSA's reply: PKIStatusInfo and the token it may carry.
#pragma once

#include "tsp/TimeStampToken.h"

#include <string>
#include <vector>

namespace QelTsp2Lib {

class TimeStampResponse {
public:
    TimeStampResponse() = default;
    virtual ~TimeStampResponse() = default;

    // 116 for empty input, 107 when it is no TimeStampResp, 117 for an
    // unknown status or failure bit; the token's own codes when it is bad.
    void Parse(const std::vector<unsigned char>& reply);

    const TimeStampToken& GetToken() const { return m_token; }
    int GetStatus() const { return m_nStatus; }
    const std::string& GetStatusText() const { return m_szStatusText; }
    int GetFailureInfo() const { return m_nFailureInfo; }
    // "2:PKIS_rejection, 15: PKIFI_unacceptedPolicy, " and the status text.
    const std::string& GetDescription() const { return m_szDescription; }

    static std::string GetStatusName(int status);
    static std::string GetFailureName(int failureInfo);

private:
    TimeStampToken m_token;
    int m_nStatus = 0;
    std::string m_szStatusText;
    int m_nFailureInfo = 0;
    std::string m_szDescription;
};

} // namespace QelTsp2Lib
