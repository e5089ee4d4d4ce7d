// The settings of one HTTP exchange with the authority's services or a
// time-stamp authority: address, time-out, agent, proxy and credentials.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IInetTransferConfig {
public:
    // Answers longer than this are refused before anyone parses them.
    static constexpr size_t kDefaultMaxAnswerBytes = 4u << 20;

    virtual ~IInetTransferConfig();

    void SetURL(const std::string& url) { url_ = url; }
    void SetProxy(const std::string& proxy) { proxyServer_ = proxy; }
    void SetProxyUserName(const std::string& userName) { proxyUserName_ = userName; }
    void SetProxyPassword(const std::string& password);

    int32_t timeoutSeconds = 180;
    // 0 the system's settings, 1 direct, 3 the named proxy.
    uint32_t accessType = 0;
    size_t maxAnswerBytes = kDefaultMaxAnswerBytes;

protected:
    std::string url_;
    std::string userAgent_ = "Mozilla/4.0 (compatible; )";
    std::string proxyServer_;
    std::string proxyUserName_;
    std::string proxyPassword_;
    std::string serverUserName_;
    std::string serverPassword_;
};
