// The library's time-stamp settings: the time-stamp client over the HTTP
// client of the chosen kind, with its proxy, authentication, authority
// address, policy and hash algorithm. Rebuilt by OvkSetTimeStampOptions;
// signing with a time stamp and time-stamping read it.
#pragma once

#include <pennon/QelPennon.h>

#include <cstdint>
#include <memory>

namespace QelHttpClientLib {
class HttpClient;
class X509Certificate;
} // namespace QelHttpClientLib
namespace QelTsp2Lib {
class TspClientHttp;
}

namespace QelPennon {

class TimeStampSettings {
public:
    static TimeStampSettings& Instance();
    ~TimeStampSettings();

    // 0, or the status of a refusal, which leaves no client.
    int32_t Set(const TimeStampOptions& options);
    // Drops the client and its HTTP client; the kinds become 0.
    void Discard();
    // Null when no options are set.
    QelTsp2Lib::TspClientHttp* GetClient() const { return m_client.get(); }
    int32_t GetClientKind() const { return m_clientKind; }
    int32_t GetAuthKind() const { return m_authKind; }

private:
    TimeStampSettings() = default;

    int32_t m_authKind = 0;
    int32_t m_clientKind = 0;
    std::unique_ptr<QelHttpClientLib::X509Certificate> m_clientCertificate;
    std::unique_ptr<QelHttpClientLib::HttpClient> m_http;
    std::unique_ptr<QelTsp2Lib::TspClientHttp> m_client;
};

} // namespace QelPennon
