// The HTTP client over libcurl's easy interface.
#pragma once

#include "http/HttpClient.h"

#include <openssl/ssl.h>

namespace QelHttpClientLib {

class CurlHttpClient : public HttpClient {
public:
    // A reply body larger than MaxReplyBytes fails the request (105) while it
    // is read; this is its default.
    static constexpr size_t kMaxReplyBytes = 64u * 1024u * 1024u;
    // The default deadline of a whole exchange and window of the low-speed
    // limit, in seconds; past either the request fails with 123.
    static constexpr long kDefaultTimeout = 180;
    // Logged reply bodies are cut to this many bytes.
    static constexpr size_t kMaxLoggedBody = 1024;

    CurlHttpClient();
    ~CurlHttpClient() override;

    void Reset() override;
    using HttpClient::Post;
    void Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    // PUT is not offered: 150 for both forms, before any check.
    void Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    void Put(Bytes& reply, const std::wstring& url, const Bytes& content) override;
    void Get(Bytes& reply, const wchar_t* url) override;
    bool IsPublicKeyPinningSupported() const override { return true; }
    bool IsCertificatePinningSupported() const override { return true; }

    // libcurl's TLS-context hook: CA certificates, client certificate and
    // key, certificate pinning. 0, or 2 (CURLE_FAILED_INIT).
    int InitSSLContext(SSL_CTX* context);

    const std::vector<X509Certificate>* CaCertificates = nullptr; // not owned
    // Each client its own bounds; 0 for no deadline or no low-speed limit.
    long ConnectTimeout = 5;
    long TotalTimeout = kDefaultTimeout;
    long LowSpeedLimit = 1;              // bytes a second, over LowSpeedTime
    long LowSpeedTime = kDefaultTimeout; // seconds
    size_t MaxReplyBytes = kMaxReplyBytes;

private:
    void Perform(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size, bool post);
    std::string PinnedKeys() const;
};

} // namespace QelHttpClientLib
