// The HTTP client over the WinHTTP calls (platform/WinHttp.h): one session,
// connection and request per call, the stored credentials answered to 401
// and 407 with the strongest offered scheme, the client certificate found in
// the user's "MY" store, and both pinning kinds checked when the request is
// about to be sent.
#pragma once

#include "http/HttpClient.h"

#include <platform/CertContext.h>
#include <platform/WinHttp.h>

#include <optional>

namespace QelHttpClientLib {

class WinHttpClient : public HttpClient {
public:
    WinHttpClient();
    ~WinHttpClient() override;

    void Reset() override;
    void Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    void Post(Bytes& reply, const std::wstring& url, const Bytes& content) override;
    void Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    void Put(Bytes& reply, const std::wstring& url, const Bytes& content) override;
    void Get(Bytes& reply, const wchar_t* url) override;
    bool IsPublicKeyPinningSupported() const override { return true; }
    bool IsCertificatePinningSupported() const override { return true; }

    // Kind 6: the system's default proxy.
    bool UseDefaultProxy = false;
    // Flags of the "MY" store (current user, existing).
    uint32_t StoreFlags = 0x14000;

    // The status text of the internal status, for log lines.
    std::wstring StatusText() const;
    int GetInternalStatus() const { return m_nStatus; }

private:
    int Connect(const wchar_t* url);
    void Request(Bytes& reply, const char* verb, const wchar_t* url, const unsigned char* data, size_t size);
    bool ReadBody(Bytes* reply);
    bool SetCredentials(bool proxy);
    bool FindClientCertificate();
    bool VerifyCertPubKeyPinningWhitelist(const Bytes& der, bool& found);
    void CloseHandles();
    static void StatusCallback(qelwin::HINTERNET request, uintptr_t context, qelwin::DWORD status, void*, qelwin::DWORD);

    QelCrypt2Lib::Logger m_logger;
    int m_nStatus = 0;
    bool m_bSecure = false;
    std::wstring m_wszPath;
    qelwin::HINTERNET m_hSession = nullptr;
    qelwin::HINTERNET m_hConnect = nullptr;
    qelwin::HINTERNET m_hRequest = nullptr;
    std::optional<qelwin::CertContext> m_clientCertContext;
};

} // namespace QelHttpClientLib
