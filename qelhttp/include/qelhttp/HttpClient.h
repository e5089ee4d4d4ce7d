// The agent's HTTP client: one synchronous GET or POST per call. The owner
// sets the public members and calls Get or Post; every failure is thrown as
// HttpException.
#pragma once

#include "qelhttp/HttpCertificate.h"
#include "qelhttp/HttpResponse.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QelHttp {

class HttpClient {
public:
    HttpClient() = default;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    virtual ~HttpClient() = default;

    // Every member back to its default.
    virtual void Reset();
    virtual HttpResponse Get(const wchar_t* url) = 0;
    virtual HttpResponse Get(const std::wstring& url) = 0;
    virtual HttpResponse Post(const wchar_t* url, const unsigned char* data, size_t count) = 0;
    virtual HttpResponse Post(const std::wstring& url, const std::vector<unsigned char>& content) = 0;

    // 0 when a request starts, the reply's status once the transfer worked.
    int32_t LastStatus = 0;
    // Sent as "Content-Type: " when not empty; required for POST.
    std::wstring ContentType;
    // When not empty, a 2xx reply must carry exactly this Content-Type.
    std::wstring ExpectedContentType;
    std::wstring Cookie;
    const HttpCertificate* ClientCertificate = nullptr; // not owned
    // Basic authorisation when UserName is not empty.
    std::wstring UserName;
    std::wstring Password;
    // An explicitly configured proxy is not offered: UseProxy fails the
    // request (139 with an address, 102 without).
    std::wstring ProxyServer;
    bool UseProxy = false;
};

} // namespace QelHttp
