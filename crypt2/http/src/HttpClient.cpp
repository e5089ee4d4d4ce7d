#include "http/HttpClient.h"

#include "http/HttpClientException.h"

#include <platform/HeaderText.h>

namespace QelHttpClientLib {

QelCrypt2Lib::LogDomain& HttpLogDomain()
{
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

bool InitializeLogging(const QelCrypt2Lib::LogCallbacks* table)
{
    HttpLogDomain().SetLogCallbacks(table);
    HttpLogDomain().SetLogRootName(L"QelHttpClient");
    return true;
}

HttpClient::HttpClient(const wchar_t* loggerName) : m_logger(HttpLogDomain(), loggerName)
{
    HttpClient::Reset();
}

HttpClient::~HttpClient() = default;

void HttpClient::Reset()
{
    HttpStatus = 0;
    QueryContentType.clear();
    ReplyContentType.clear();
    ClientCertificate = nullptr;
    UserName.clear();
    Password.clear();
    ProxyAddress.clear();
    ProxyUserName.clear();
    ProxyPassword.clear();
    UseProxy = false;
    m_pinned.clear();
    m_callback = nullptr;
    m_pUserData = nullptr;
}

void HttpClient::SetPinnedPublicKeys(const std::vector<X509Certificate>& certificates)
{
    m_pinned = certificates;
}

void HttpClient::SetCertificatePinningCallback(CertificatePinningCallback callback, void* userData)
{
    m_callback = callback;
    m_pUserData = userData;
}

bool HttpClient::HasCertificatePinningCallback() const
{
    return m_callback != nullptr;
}

bool HttpClient::CheckCertificate(const Bytes& certificate, bool& accept)
{
    if (!m_callback) {
        accept = false;
        return true;
    }
    return m_callback(certificate, accept, m_pUserData);
}

void HttpClient::Post(Bytes& reply, const std::wstring& url, const Bytes& content)
{
    CheckContent(url, content);
    Post(reply, url.c_str(), content.data(), content.size());
}

void HttpClient::Put(Bytes& reply, const std::wstring& url, const Bytes& content)
{
    CheckContent(url, content);
    Put(reply, url.c_str(), content.data(), content.size());
}

void HttpClient::CheckContent(const std::wstring& url, const Bytes& content) const
{
    if (url.empty()) {
        m_logger.Error(L"Server address not set");
        ThrowHttpClientException(102);
    }
    if (content.empty()) {
        m_logger.Error(L"HTTP Content not set");
        ThrowHttpClientException(102);
    }
}

void HttpClient::CheckRequest(const wchar_t* url, bool withBody, const unsigned char* data, size_t size) const
{
    const wchar_t* missing = nullptr;
    if (!url || !*url)
        missing = L"Server address not set";
    else if (withBody && (!data || size == 0))
        missing = L"HTTP Content not set";
    else if (withBody && QueryContentType.empty())
        missing = L"Query content-type not set";
    else if (!qelwin::IsHeaderText(QueryContentType))
        missing = L"Query content-type holds CR, LF or NUL";
    else if (UseProxy && ProxyAddress.empty())
        missing = L"UseProxy set true, but proxy server address not set";
    else if (!qelwin::IsHeaderUrl(url) || !qelwin::IsHeaderText(UserName) || !qelwin::IsHeaderText(Password))
        missing = L"Server address or credentials hold CR, LF or NUL";
    else if (UseProxy && (!qelwin::IsHeaderUrl(ProxyAddress) || !qelwin::IsHeaderText(ProxyUserName) ||
                          !qelwin::IsHeaderText(ProxyPassword)))
        missing = L"Proxy address or credentials hold CR, LF or NUL";
    if (missing) {
        m_logger.Error(missing);
        ThrowHttpClientException(102);
    }
}

} // namespace QelHttpClientLib
