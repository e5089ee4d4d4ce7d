// The time-stamp token as the crypto library and the C interface hold it.
#pragma once

#include "tsp/TimeStampToken.h"

#include <common/Logger.h>

#include <memory>

namespace QelTsp2Lib {

class TspTimeStamp {
public:
    TspTimeStamp();
    TspTimeStamp(const TspTimeStamp& other);
    TspTimeStamp& operator=(const TspTimeStamp& other);
    virtual ~TspTimeStamp();

    void Decode(const std::vector<unsigned char>& token);
    // 107 for a null pointer; the token's codes otherwise.
    void Decode(const unsigned char* token, size_t size);
    std::vector<unsigned char> Export(bool bNoAttributeCert) const;
    void Clear();

    int64_t GetGenTime() const;
    const std::string& GetGenTimeString() const;
    std::string GetSerialNumberHex() const;
    std::string GetNonceHex() const;
    const std::string& GetPolicyOid() const;
    long GetVersion() const;
    const std::pair<TspHashAlg, std::vector<unsigned char>>& GetMessageImprint() const;
    // Null unless the token carries a TSA certificate with a subject.
    const TspCertificate* GetTsaCertificate() const;
    const TimeStampToken& GetToken() const { return *m_pToken; }

private:
    QelCrypt2Lib::Logger m_logger;
    std::unique_ptr<TimeStampToken> m_pToken;
};

} // namespace QelTsp2Lib
