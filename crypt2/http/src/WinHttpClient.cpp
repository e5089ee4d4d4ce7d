#include "http/WinHttpClient.h"

#include "http/HttpClientException.h"

#include <platform/CertStore.h>
#include <platform/LastError.h>
#include <platform/WinError.h>

#include <cstdio>

namespace QelHttpClientLib {

using namespace qelwin;

namespace {

constexpr int kAttempts = 3;

const wchar_t* StatusName(int status)
{
    switch (status) {
    case 0: return L"OK";
    case -1: return L"INT_LAST_ERR";
    case -4: return L"INT_INVALID_HANDLE";
    case -5: return L"INT_OPEN_REQ_ERR";
    case -6: return L"INT_SEND_REQ_ERR";
    case -7: return L"INT_READ_REQ_ERR";
    case -8: return L"Wrong Content-Type in HTTP reply.";
    case -9: return L"INT_NO_CERT";
    case -10: return L"INT_NO_SERVER_URL";
    case -11: return L"INT_CRACK_URL_ERR";
    case -12: return L"INT_OPEN_ERR";
    case -13: return L"INT_CONNECT_TO_SERVER_ERR";
    case -14: return L"INT_SERVER_AUTH_REQUIRED - wrong username or password";
    case -15: return L"INT_PROXY_AUTH_REQUIRED - wrong username or password";
    default: return nullptr;
    }
}

} // namespace

WinHttpClient::WinHttpClient() : m_logger(HttpLogDomain(), L"WinHttpClient")
{
    WinHttpClient::Reset();
}

WinHttpClient::~WinHttpClient()
{
    CloseHandles();
}

void WinHttpClient::Reset()
{
    HttpClient::Reset();
    CloseHandles();
    m_nStatus = 0;
    m_bSecure = false;
    UseDefaultProxy = false;
    m_wszPath.clear();
    StoreFlags = 0x14000;
    m_clientCertContext.reset();
}

void WinHttpClient::CloseHandles()
{
    for (HINTERNET* h : {&m_hRequest, &m_hConnect, &m_hSession}) {
        if (*h)
            WinHttpCloseHandle(*h);
        *h = nullptr;
    }
}

std::wstring WinHttpClient::StatusText() const
{
    std::wstring text = L"Status: " + std::to_wstring(m_nStatus);
    if (m_nStatus == -3)
        text += L"\nHTTP status: " + std::to_wstring(HttpStatus);
    else if (const wchar_t* name = StatusName(m_nStatus))
        text += std::wstring(L"\n") + name;
    const uint32_t error = GetLastError();
    if (error != 0) {
        wchar_t hex[16];
        std::swprintf(hex, 16, L"%08X", error);
        text += L", 0x" + std::wstring(hex) + L" (" + std::to_wstring(error) + L")";
    }
    return text;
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

void WinHttpClient::Post(Bytes& reply, const std::wstring& url, const Bytes& content)
{
    CheckContent(m_logger, url, content);
    Post(reply, url.c_str(), content.data(), content.size());
}

void WinHttpClient::Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size)
{
    Request(reply, "PUT", url, data, size);
}

void WinHttpClient::Put(Bytes& reply, const std::wstring& url, const Bytes& content)
{
    CheckContent(m_logger, url, content);
    Put(reply, url.c_str(), content.data(), content.size());
}

void WinHttpClient::Get(Bytes& reply, const wchar_t* url)
{
    Request(reply, "GET", url, nullptr, 0);
}

bool WinHttpClient::ReadBody(Bytes* reply)
{
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(m_hRequest, available))
            return false;
        if (available == 0)
            return true;
        std::vector<unsigned char> chunk(available);
        DWORD read = 0;
        if (!WinHttpReadData(m_hRequest, chunk.data(), available, read))
            return false;
        if (reply)
            reply->insert(reply->end(), chunk.begin(), chunk.begin() + read);
    }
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

bool WinHttpClient::FindClientCertificate()
{
    if (!ClientCertificate || !ClientCertificate->GetX509())
        return false;
    auto store = CertStore::OpenSystem(L"MY", StoreFlags);
    if (!store)
        return false;
    const Bytes der = ClientCertificate->Export();
    auto found = store->FindFirst(CERT_FIND_EXISTING, CertBytes(der.begin(), der.end()));
    if (!found)
        return false;
    m_clientCertContext = *found;
    return WinHttpSetClientCertificate(m_hRequest, *found);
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
    HttpStatus = 0;
    m_nStatus = 0;
    CloseHandles();
    const bool withBody = verb[0] == 'P';
    if (!url || !*url) {
        m_logger.Error(L"Server address not set");
        ThrowHttpClientException(102);
    }
    if (withBody && (!data || size == 0)) {
        m_logger.Error(L"HTTP Content not set");
        ThrowHttpClientException(102);
    }
    if (withBody && QueryContentType.empty()) {
        m_logger.Error(L"Query content-type not set");
        ThrowHttpClientException(102);
    }
    if (UseProxy && ProxyAddress.empty()) {
        m_logger.Error(L"UseProxy set true, but proxy server address not set");
        ThrowHttpClientException(102);
    }
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"Connect (Address:%ls UseProxy:%ls)", url, UseProxy ? L"TRUE" : L"FALSE");
    SetLastError(0);
    m_nStatus = Connect(url);
    if (m_nStatus != 0) {
        m_logger.ErrorF(L"Post:Connect() %ls", StatusText().c_str());
        CloseHandles();
        ThrowHttpClientException(105);
    }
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
                if (FindClientCertificate())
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
    if (taken) {
        std::wstring contentType;
        if (withBody && !ReplyContentType.empty()) {
            if (WinHttpQueryContentType(m_hRequest, contentType)) {
                if (contentType.find(ReplyContentType) == std::wstring::npos) {
                    ReadBody(nullptr);
                    m_nStatus = -8;
                } else {
                    reply.clear();
                    m_nStatus = ReadBody(&reply) ? 0 : -1;
                }
            } else {
                m_nStatus = -6;
            }
        } else {
            reply.clear();
            m_nStatus = ReadBody(&reply) ? 0 : -1;
        }
    }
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
