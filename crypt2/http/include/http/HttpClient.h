// The HTTP transport interface with its common settings.
#pragma once

#include "http/x509/X509Certificate.h"

#include <common/Logger.h>

#include <string>
#include <vector>

namespace QelHttpClientLib {

// The library's own logging domain; silent until the host's table is
// installed.
QelCrypt2Lib::LogDomain& HttpLogDomain();
// Installs the host's table (null clears it) under the root name
// "QelHttpClient"; true.
bool InitializeLogging(const QelCrypt2Lib::LogCallbacks* table);

// Decides on the server's end-entity certificate (DER); answers success and
// sets `accept`.
using CertificatePinningCallback = bool (*)(const std::vector<unsigned char>& certificate, bool& accept,
                                            void* userData);

class HttpClient {
public:
    using Bytes = std::vector<unsigned char>;

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    virtual ~HttpClient();

    virtual void Reset();
    virtual void Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) = 0;
    // An empty URL or body fails with 102 after the error line
    // "Server address not set" or "HTTP Content not set"; then the form above.
    virtual void Post(Bytes& reply, const std::wstring& url, const Bytes& content);
    virtual void Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) = 0;
    // The same checks, then the form above.
    virtual void Put(Bytes& reply, const std::wstring& url, const Bytes& content);
    virtual void Get(Bytes& reply, const wchar_t* url) = 0;
    virtual void SetPinnedPublicKeys(const std::vector<X509Certificate>& certificates);
    virtual bool IsPublicKeyPinningSupported() const = 0;
    virtual void SetCertificatePinningCallback(CertificatePinningCallback callback, void* userData);
    virtual bool HasCertificatePinningCallback() const;
    virtual bool IsCertificatePinningSupported() const = 0;
    // With a callback: its result (it sets accept); without: accept false, true.
    virtual bool CheckCertificate(const Bytes& certificate, bool& accept);

    const std::vector<X509Certificate>& GetPinnedPublicKeys() const { return m_pinned; }

    long HttpStatus = 0;
    std::wstring QueryContentType;
    std::wstring ReplyContentType;
    X509Certificate* ClientCertificate = nullptr; // not owned
    std::wstring UserName;
    std::wstring Password;
    std::wstring ProxyAddress;
    std::wstring ProxyUserName;
    std::wstring ProxyPassword;
    bool UseProxy = false;

protected:
    // Logs as `loggerName` in the library's domain.
    explicit HttpClient(const wchar_t* loggerName);

    // The settings a request needs, each failing with its error line and 102:
    // the URL; with a body, the body and the query content type; the proxy
    // address when UseProxy is set.
    void CheckRequest(const wchar_t* url, bool withBody, const unsigned char* data, size_t size) const;

    QelCrypt2Lib::Logger m_logger;

private:
    void CheckContent(const std::wstring& url, const Bytes& content) const;

    std::vector<X509Certificate> m_pinned;
    CertificatePinningCallback m_callback = nullptr;
    void* m_pUserData = nullptr;
};

} // namespace QelHttpClientLib
