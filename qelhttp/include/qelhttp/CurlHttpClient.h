// The HTTP client over libcurl. Each request has its own handle; the proxy
// comes from the current user's proxy configuration (never from the
// environment); redirects are not followed; peer and host are always
// verified, against the system's roots (or the test bundle of
// QEL_TRUST_BUNDLE) and CACertificates.
#pragma once

#include "qelhttp/HttpClient.h"

#include <common/Logger.h>

#include <openssl/ssl.h>

namespace QelHttp {

class CurlHttpClient : public HttpClient {
public:
    // The logger "CurlHttpClient" under `logDomain`'s root name.
    explicit CurlHttpClient(QelCrypt2Lib::LogDomain& logDomain);
    ~CurlHttpClient() override;

    void Reset() override;
    HttpResponse Get(const wchar_t* url) override;
    HttpResponse Get(const std::wstring& url) override;
    HttpResponse Post(const wchar_t* url, const unsigned char* data, size_t count) override;
    HttpResponse Post(const std::wstring& url, const std::vector<unsigned char>& content) override;

    // libcurl's TLS-context callback: 0 lets the connection go on, 2 fails it.
    int InitSSLContext(SSL_CTX* context);

    // The bounds of one exchange, each client its own. Past the deadline or
    // below the low speed the request fails with 123; a reply body longer
    // than MaxBodyBytes fails it with TooLargeCode while it is read, one
    // whose Content-Length announces more before any of it is read; an
    // announced length within the bound is reserved at once.
    static constexpr int32_t kDefaultTimeout = 180;
    static constexpr size_t kDefaultMaxBodyBytes = size_t{64} << 20;
    // Logged error bodies are cut to this many bytes.
    static constexpr size_t kMaxLoggedBody = 1024;
    // Header bytes of one reply, status lines and fields together.
    static constexpr size_t kDefaultMaxHeaderBytes = size_t{1} << 20;

    const std::vector<HttpCertificate>* CACertificates = nullptr; // not owned
    int32_t ConnectTimeout = 5;             // seconds
    int32_t Timeout = kDefaultTimeout;      // seconds for the whole exchange, 0 for no limit
    int32_t LowSpeedLimit = 1;              // bytes a second, over LowSpeedTime
    int32_t LowSpeedTime = kDefaultTimeout; // seconds, 0 for no limit
    size_t MaxBodyBytes = kDefaultMaxBodyBytes;
    // Past it the request fails with TooLargeCode.
    size_t MaxHeaderBytes = kDefaultMaxHeaderBytes;
    // The code of a header or body past its bound.
    int32_t TooLargeCode = 105;

private:
    enum Method { GET = 0, POST = 1 };
    HttpResponse Execute(Method method, const wchar_t* url, const unsigned char* data, size_t count);

    QelCrypt2Lib::Logger m_logger;
};

} // namespace QelHttp
