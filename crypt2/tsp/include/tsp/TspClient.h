// Obtains RFC 3161 time stamps for digests the caller computed.
#pragma once

#include "tsp/TspCertificate.h"
#include "tsp/TspHash.h"
#include "tsp/TspTimeStamp.h"

#include <common/Logger.h>

#include <string>
#include <vector>

namespace QelHttpClientLib {
class HttpClient;
}

namespace QelTsp2Lib {

class TspClient {
public:
    TspClient();
    TspClient(const TspClient&) = delete;
    TspClient& operator=(const TspClient&) = delete;
    virtual ~TspClient();

    // Settings back to the constructed state except Nonce.
    virtual void Reset();
    // The TSA's reply to the request DER.
    virtual void GetResponse(std::vector<unsigned char>& reply, const std::vector<unsigned char>& request) = 0;

    // Builds the request, asks the TSA, parses the reply and (with verify)
    // checks the token against the request and its signature.
    TspTimeStamp& TimeStamp(TspTimeStamp& out, const unsigned char* pHashedData, size_t length, bool verify);

    std::string PolicyId;
    TspHashAlg m_eHashAlg = 0;
    bool UseNonce = true;
    unsigned char Nonce[512] = {};
    size_t NonceLength = 0;
    const std::vector<TspCertificate>* CaCertificates = nullptr; // not owned

private:
    QelCrypt2Lib::Logger m_logger;
};

// The transport over an HTTP POST.
class TspClientHttp : public TspClient {
public:
    TspClientHttp();
    ~TspClientHttp() override;
    void Reset() override;
    void GetResponse(std::vector<unsigned char>& reply, const std::vector<unsigned char>& request) override;

    QelHttpClientLib::HttpClient* m_pClient = nullptr; // not owned
    std::wstring m_wszTsaAddress;

private:
    QelCrypt2Lib::Logger m_logger;
};

} // namespace QelTsp2Lib
