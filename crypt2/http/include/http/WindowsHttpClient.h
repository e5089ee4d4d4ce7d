// What the WinHTTP and WinINet clients share: the internal status and its
// text, the three handles of a call, reading a body, and finding the client
// certificate in the user's "MY" store.
#pragma once

#include "http/HttpClient.h"

#include <platform/CertContext.h>
#include <platform/WinHttp.h>

#include <optional>

namespace QelHttpClientLib {

class WindowsHttpClient : public HttpClient {
public:
    // The calls of one interface the shared parts make.
    struct Calls {
        bool (*close)(qelwin::HINTERNET);
        bool (*available)(qelwin::HINTERNET, qelwin::DWORD&);
        bool (*read)(qelwin::HINTERNET, void*, qelwin::DWORD, qelwin::DWORD&);
        // The name of an internal status, or null.
        const wchar_t* (*statusName)(int);
    };

    ~WindowsHttpClient() override;
    void Reset() override;

    // "Status: n", the status's name (or the HTTP status for -3) and the
    // thread's last Windows error.
    std::wstring StatusText() const;
    int GetInternalStatus() const { return m_nStatus; }

    // The names both clients give to 0, -1 and -4 to -13; null for others.
    static const wchar_t* SharedStatusName(int status);

    // Flags of the "MY" store (current user, existing).
    uint32_t StoreFlags = 0x14000;

protected:
    WindowsHttpClient(const wchar_t* loggerName, const Calls& calls);

    virtual int Connect(const wchar_t* url) = 0;
    // Statuses reset, the settings checked, then Connect; a connection that
    // fails writes `connectLine` with the status text and throws 105.
    void Start(const wchar_t* url, bool withBody, const unsigned char* data, size_t size, const wchar_t* connectLine);
    // The body of a taken reply into `reply`; with `checkType`, only when
    // the reply's Content-Type contains the expected type (-8 when it does
    // not, the status unchanged when the reply has none).
    void TakeReply(Bytes& reply, bool checkType, bool (*contentType)(qelwin::HINTERNET, std::wstring&));
    void CloseHandles();
    // Reads the request's body until nothing is left; into `reply` when given.
    bool ReadBody(Bytes* reply);
    // The certificate of the client certificate view as "MY" holds it (kept
    // for the call); null when the view or the store lacks it.
    const qelwin::CertContext* FindClientCertificate();

    int m_nStatus = 0;
    bool m_bSecure = false;
    std::wstring m_wszPath;
    qelwin::HINTERNET m_hSession = nullptr;
    qelwin::HINTERNET m_hConnect = nullptr;
    qelwin::HINTERNET m_hRequest = nullptr;

private:
    Calls m_calls;
    std::optional<qelwin::CertContext> m_clientCertContext;
};

} // namespace QelHttpClientLib
