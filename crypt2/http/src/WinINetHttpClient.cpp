#include "http/WinINetHttpClient.h"

#include "http/HttpClientException.h"

#include <platform/LastError.h>
#include <platform/WinError.h>


namespace QelHttpClientLib {

using namespace qelwin;

namespace {

const wchar_t* StatusName(int status)
{
    switch (status) {
    case -14: return L"INT_NO_INTERNET_CONNECTION";
    case -15: return L"INT_USER_CANCEL";
    case -16: return L"INT_WEB_CERT_NOT_TRUSTED";
    default: return WindowsHttpClient::SharedStatusName(status);
    }
}

} // namespace

WinINetHttpClient::WinINetHttpClient()
    : WindowsHttpClient(L"WinINetHttpClient",
                        {InternetCloseHandle, InternetQueryDataAvailable, InternetReadFile, StatusName})
{
    WinINetHttpClient::Reset();
}

WinINetHttpClient::~WinINetHttpClient() = default;

void WinINetHttpClient::Reset()
{
    WindowsHttpClient::Reset();
    UsePreconfiguredProxy = false;
}

void WinINetHttpClient::Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size)
{
    Request(reply, true, url, data, size);
}

void WinINetHttpClient::Put(Bytes&, const wchar_t*, const unsigned char*, size_t)
{
    ThrowHttpClientException(150);
}

void WinINetHttpClient::Put(Bytes&, const std::wstring&, const Bytes&)
{
    ThrowHttpClientException(150);
}

void WinINetHttpClient::Get(Bytes& reply, const wchar_t* url)
{
    Request(reply, false, url, nullptr, 0);
}

void WinINetHttpClient::SetPinnedPublicKeys(const std::vector<X509Certificate>&)
{
    ThrowHttpClientException(150, L"Public Key Pinning");
}

void WinINetHttpClient::SetCertificatePinningCallback(CertificatePinningCallback, void*)
{
    ThrowHttpClientException(150, L"Certificate Pinning");
}

int WinINetHttpClient::Connect(const wchar_t* url)
{
    if (m_hSession || m_hConnect)
        return -4;
    if (!url || !*url)
        return -10;
    WinHttpUrl parts;
    if (!InternetCrackUrl(url, parts) || parts.host.empty())
        return -11;
    m_bSecure = parts.scheme == L"https";
    m_wszPath = parts.path;
    if (!InternetAttemptConnect())
        return -14;
    const DWORD access = UseProxy                ? INTERNET_OPEN_TYPE_PROXY
                         : UsePreconfiguredProxy ? INTERNET_OPEN_TYPE_PRECONFIG
                                                 : INTERNET_OPEN_TYPE_DIRECT;
    m_hSession = InternetOpen(L"Mozilla/4.0 (compatible; )", access, UseProxy ? ProxyAddress : std::wstring());
    if (!m_hSession)
        return -12;
    m_hConnect = InternetConnect(m_hSession, parts.host, parts.port);
    if (!m_hConnect)
        return -13;
    if (!InternetSetCredentials(m_hConnect, false, UserName, Password) ||
        (UseProxy && !InternetSetCredentials(m_hConnect, true, ProxyUserName, ProxyPassword)))
        return -13;
    return 0;
}

int WinINetHttpClient::HandleError(uint32_t error)
{
    switch (error) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED: return -16;
    case ERROR_INTERNET_INCORRECT_PASSWORD:
        return InternetErrorDlg(m_hRequest, error) == static_cast<DWORD>(ERROR_CANCELLED) ? -15 : 0;
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED: {
        const CertContext* found = FindClientCertificate();
        return found && InternetSetClientCertificate(m_hRequest, *found) ? 0 : -9;
    }
    default: return -1;
    }
}

void WinINetHttpClient::Request(Bytes& reply, bool post, const wchar_t* url, const unsigned char* data, size_t size)
{
    Start(url, post, data, size, post ? L"Post:Connect() %ls" : L"Get:Connect() %ls");
    m_hRequest = HttpOpenRequest(m_hConnect, post ? L"POST" : L"GET", m_wszPath, L"HTTP/1.0",
                                 m_bSecure ? INTERNET_FLAG_SECURE : 0);
    if (!m_hRequest) {
        m_nStatus = -5;
        m_logger.ErrorF(post ? L"Post: HttpOpenRequest() %ls" : L"Get: HttpOpenRequest() %ls", StatusText().c_str());
        CloseHandles();
        ThrowHttpClientException(105);
    }
    m_nStatus = -6;
    if (post) {
        HttpAddRequestHeaders(m_hRequest, L"Content-Length: " + std::to_wstring(size) + L"\r\n");
        if (!QueryContentType.empty())
            HttpAddRequestHeaders(m_hRequest, L"Content-Type: " + QueryContentType + L"\r\n");
    }
    bool taken = false;
    // Every send counts, a resend the password dialog asks for too, so that
    // a server that keeps refusing ends the request.
    for (int attempt = 0; attempt < kAttempts && !taken; ++attempt) {
        if (!HttpSendRequest(m_hRequest, post ? data : nullptr, post ? static_cast<DWORD>(size) : 0)) {
            const uint32_t error = GetLastError();
            if ((error >= ERROR_INTERNET_CANNOT_CONNECT && error <= ERROR_INTERNET_CONNECTION_RESET) ||
                error == ERROR_HTTP_INVALID_SERVER_RESPONSE)
                continue;
            const int handled = HandleError(error);
            if (handled == 0)
                continue;
            m_nStatus = handled;
            InternetCloseHandle(m_hRequest);
            m_hRequest = nullptr;
            break;
        }
        DWORD status = 0;
        if (!HttpQueryStatusCode(m_hRequest, status))
            break;
        HttpStatus = static_cast<long>(status);
        if (status >= 200 && status <= 299) {
            taken = true;
        } else if (status == 401 || status == 407) {
            ReadBody(nullptr);
            const DWORD answer = InternetErrorDlg(m_hRequest, ERROR_INTERNET_INCORRECT_PASSWORD);
            if (answer == ERROR_INTERNET_FORCE_RETRY)
                continue;
            m_nStatus = answer == 0 ? -15 : -1;
            break;
        } else if (status >= 400 && status <= 505) {
            ReadBody(nullptr);
            m_nStatus = -3;
            break;
        } else {
            taken = true;
        }
    }
    if (taken)
        TakeReply(reply, post && !ReplyContentType.empty(), HttpQueryContentType);
    if (m_nStatus == 0) {
        if (m_logger.IsDebugEnabled())
            m_logger.Debug(post ? L"Post:Disconnect()" : L"Get:Disconnect()");
        CloseHandles();
        return;
    }
    m_logger.ErrorF(post ? L"Post %ls" : L"Get %ls", StatusText().c_str());
    CloseHandles();
    switch (m_nStatus) {
    case -8: ThrowHttpClientException(114);
    case -9: ThrowHttpClientException(106);
    case -15: ThrowHttpClientException(133);
    default: ThrowHttpClientException(105);
    }
}

} // namespace QelHttpClientLib
