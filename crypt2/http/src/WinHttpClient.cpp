#include "http/WinHttpClient.h"

#include "http/HttpClientException.h"

#include <platform/LastError.h>
#include <platform/WinError.h>


namespace QelHttpClientLib {

using namespace qelwin;

namespace {

constexpr int kAttempts = 3;

const wchar_t* StatusName(int status)
{
    switch (status) {
    case -14: return L"INT_SERVER_AUTH_REQUIRED - wrong username or password";
    case -15: return L"INT_PROXY_AUTH_REQUIRED - wrong username or password";
    default: return WindowsHttpClient::SharedStatusName(status);
    }
}

} // namespace

WinHttpClient::WinHttpClient()
    : WindowsHttpClient(L"WinHttpClient",
                        {WinHttpCloseHandle, WinHttpQueryDataAvailable, WinHttpReadData, StatusName})
{
    WinHttpClient::Reset();
}

WinHttpClient::~WinHttpClient() = default;

void WinHttpClient::Reset()
{
    WindowsHttpClient::Reset();
    UseDefaultProxy = false;
}

int WinHttpClient::Connect(const wchar_t* url)
{
    if (m_hSession || m_hConnect)
        return -4;
    if (!url || !*url)
        return -10;
    WinHttpUrl parts;
    if (!WinHttpCrackUrl(url, parts))
        return -11;
    m_bSecure = parts.scheme == L"https";
    m_wszPath = parts.path + parts.extra;
    const DWORD access = UseProxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY
                         : UseDefaultProxy ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
                                           : WINHTTP_ACCESS_TYPE_NO_PROXY;
    m_hSession = WinHttpOpen(L"Mozilla/4.0 (compatible; )", access, UseProxy ? ProxyAddress : std::wstring());
    if (!m_hSession)
        return -12;
    WinHttpSetTimeouts(m_hSession, 180000, 180000, 180000, 180000);
    if (HasCertificatePinningCallback() || !GetPinnedPublicKeys().empty()) {
        if (!WinHttpSetStatusCallback(m_hSession, StatusCallback, WINHTTP_CALLBACK_FLAG_SEND_REQUEST)) {
            m_logger.Error(L"WinHttpSetStatusCallback:set: failed");
            return -4;
        }
    }
    m_hConnect = WinHttpConnect(m_hSession, parts.host, parts.port);
    return m_hConnect ? 0 : -13;
}

void WinHttpClient::Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size)
{
    Request(reply, "POST", url, data, size);
}

void WinHttpClient::Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size)
{
    Request(reply, "PUT", url, data, size);
}

void WinHttpClient::Get(Bytes& reply, const wchar_t* url)
{
    Request(reply, "GET", url, nullptr, 0);
}

bool WinHttpClient::SetCredentials(bool proxy)
{
    DWORD supported = 0, first = 0, target = 0;
    if (!WinHttpQueryAuthSchemes(m_hRequest, supported, first, target))
        return false;
    for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_PASSPORT,
                         WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_BASIC}) {
        if (supported & scheme)
            return WinHttpSetCredentials(m_hRequest, target, scheme, proxy ? ProxyUserName : UserName,
                                         proxy ? ProxyPassword : Password);
    }
    return false;
}

bool WinHttpClient::VerifyCertPubKeyPinningWhitelist(const Bytes& der, bool& found)
{
    found = false;
    try {
        const X509Certificate server(der.data(), static_cast<long>(der.size()));
        const Bytes key = server.GetSubjectPublicKeyInfo();
        for (const X509Certificate& pinned : GetPinnedPublicKeys()) {
            if (pinned.GetSubjectPublicKeyInfo() == key) {
                found = true;
                break;
            }
        }
        return true;
    } catch (const HttpClientException&) {
        m_logger.Error(L"VerifyCertPubKeyPinningWhitelist(): failed");
        return false;
    }
}

void WinHttpClient::StatusCallback(HINTERNET request, uintptr_t context, DWORD status, void*, DWORD)
{
    auto* client = reinterpret_cast<WinHttpClient*>(context);
    if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !client || !client->m_bSecure)
        return;
    CertBytes der;
    if (!WinHttpQueryServerCertificate(request, der))
        return;
    const Bytes bytes(der.begin(), der.end());
    bool reject = false;
    if (client->HasCertificatePinningCallback()) {
        bool accept = false;
        reject = !client->CheckCertificate(bytes, accept) || !accept;
    }
    if (!reject && !client->GetPinnedPublicKeys().empty()) {
        bool found = false;
        reject = !client->VerifyCertPubKeyPinningWhitelist(bytes, found) || !found;
    }
    if (reject)
        client->CloseHandles();
}

void WinHttpClient::Request(Bytes& reply, const char* verb, const wchar_t* url, const unsigned char* data, size_t size)
{
    const bool withBody = verb[0] == 'P';
    Start(url, withBody, data, size, L"Post:Connect() %ls");
    const std::wstring wideVerb(verb, verb + std::char_traits<char>::length(verb));
    m_hRequest = WinHttpOpenRequest(m_hConnect, wideVerb, m_wszPath, m_bSecure ? WINHTTP_FLAG_SECURE : 0);
    if (!m_hRequest) {
        m_nStatus = -5;
        m_logger.ErrorF(L"Post:OpenRequest() %ls", StatusText().c_str());
        CloseHandles();
        ThrowHttpClientException(101);
    }
    m_nStatus = -6;
    HttpStatus = 400;
    if (withBody && !QueryContentType.empty())
        WinHttpAddRequestHeaders(m_hRequest, L"Content-Type: " + QueryContentType + L"\r\n", WINHTTP_ADDREQ_FLAG_ADD);

    bool taken = false;
    for (int attempt = 0; attempt < kAttempts && !taken; ++attempt) {
        const auto context = reinterpret_cast<uintptr_t>(this);
        bool sent = false;
        if (verb[1] == 'O') // POST
            sent = WinHttpSendRequest(m_hRequest, data, static_cast<DWORD>(size), static_cast<DWORD>(size), context);
        else if (verb[1] == 'U') { // PUT
            DWORD written = 0;
            sent = WinHttpSendRequest(m_hRequest, nullptr, 0, static_cast<DWORD>(size), context) &&
                   WinHttpWriteData(m_hRequest, data, static_cast<DWORD>(size), &written);
        } else
            sent = WinHttpSendRequest(m_hRequest, nullptr, 0, 0, context);
        sent = sent && WinHttpReceiveResponse(m_hRequest);
        if (!sent) {
            const uint32_t error = GetLastError();
            if (error == ERROR_WINHTTP_RESEND_REQUEST || error == static_cast<uint32_t>(ERROR_INVALID_HANDLE) ||
                !m_hRequest)
                continue;
            if (error == ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED) {
                const CertContext* found = FindClientCertificate();
                if (found && WinHttpSetClientCertificate(m_hRequest, *found))
                    continue;
                m_nStatus = -9;
            } else {
                m_nStatus = -1;
            }
            WinHttpCloseHandle(m_hRequest);
            m_hRequest = nullptr;
            break;
        }
        DWORD status = 0;
        if (!WinHttpQueryStatusCode(m_hRequest, status))
            break;
        HttpStatus = static_cast<long>(status);
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"HTTP STATUS %d", static_cast<int>(status));
        if (status == 401 || status == 407) {
            ReadBody(nullptr);
            const bool proxy = status == 407;
            if (!SetCredentials(proxy))
                break;
            m_nStatus = proxy ? -15 : -14;
            continue;
        }
        if (status >= 400) {
            ReadBody(nullptr);
            m_nStatus = -3;
            break;
        }
        taken = true;
    }
    if (taken)
        TakeReply(reply, withBody && !ReplyContentType.empty(), WinHttpQueryContentType);
    if (m_nStatus == 0) {
        if (m_logger.IsDebugEnabled())
            m_logger.Debug(L"Post:Disconnect()");
        CloseHandles();
        return;
    }
    const wchar_t* name = verb[1] == 'O' ? L"Post %ls" : verb[1] == 'U' ? L"Put %ls" : L"Get %ls";
    m_logger.ErrorF(name, StatusText().c_str());
    CloseHandles();
    switch (m_nStatus) {
    case -15:
    case -14: ThrowHttpClientException(121);
    case -9: ThrowHttpClientException(106);
    case -8: ThrowHttpClientException(114);
    default: ThrowHttpClientException(105);
    }
}

} // namespace QelHttpClientLib
