// The HTTP client over the WinHTTP calls (platform/WinHttp.h): one session,
// connection and request per call, the stored credentials answered to 401
// and 407 with the strongest offered scheme, the client certificate found in
// the user's "MY" store, and both pinning kinds checked when the request is
// about to be sent.
#pragma once

#include "http/WindowsHttpClient.h"

namespace QelHttpClientLib {

class WinHttpClient : public WindowsHttpClient {
public:
    WinHttpClient();
    ~WinHttpClient() override;

    void Reset() override;
    using HttpClient::Post;
    using HttpClient::Put;
    void Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    void Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    void Get(Bytes& reply, const wchar_t* url) override;
    bool IsPublicKeyPinningSupported() const override { return true; }
    bool IsCertificatePinningSupported() const override { return true; }

    // Kind 6: the system's default proxy.
    bool UseDefaultProxy = false;

private:
    int Connect(const wchar_t* url) override;
    void Request(Bytes& reply, const char* verb, const wchar_t* url, const unsigned char* data, size_t size);
    bool SetCredentials(bool proxy);
    bool VerifyCertPubKeyPinningWhitelist(const Bytes& der, bool& found);
    static void StatusCallback(qelwin::HINTERNET request, uintptr_t context, qelwin::DWORD status, void*, qelwin::DWORD);
};

} // namespace QelHttpClientLib
