// The HTTP client over the WinINet calls (platform/WinInet.h): HTTP/1.0 GET
// and POST, the stored credentials, WinINet's password dialog when the server
// still refuses them, and the client certificate found in the user's "MY"
// store. PUT and both pinning kinds are not offered.
#pragma once

#include "http/WindowsHttpClient.h"

#include <platform/WinInet.h>

namespace QelHttpClientLib {

class WinINetHttpClient : public WindowsHttpClient {
public:
    // Sends of one request, dialog retries included.
    static constexpr int kAttempts = 3;

    WinINetHttpClient();
    ~WinINetHttpClient() override;

    void Reset() override;
    using HttpClient::Post;
    void Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    // PUT is not offered: 150 for both forms, before any check.
    void Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override;
    void Put(Bytes& reply, const std::wstring& url, const Bytes& content) override;
    void Get(Bytes& reply, const wchar_t* url) override;
    void SetPinnedPublicKeys(const std::vector<X509Certificate>& certificates) override;
    bool IsPublicKeyPinningSupported() const override { return false; }
    void SetCertificatePinningCallback(CertificatePinningCallback callback, void* userData) override;
    bool IsCertificatePinningSupported() const override { return false; }

    // Kind 3: the system's preconfigured proxy.
    bool UsePreconfiguredProxy = false;

private:
    int Connect(const wchar_t* url) override;
    void Request(Bytes& reply, bool post, const wchar_t* url, const unsigned char* data, size_t size);
    int HandleError(uint32_t error);
};

} // namespace QelHttpClientLib
