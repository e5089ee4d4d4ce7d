#include "http/HttpClient.h"

#include "http/HttpClientException.h"

namespace QelHttpClientLib {

QelCrypt2Lib::LogDomain& HttpLogDomain()
{
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

HttpClient::HttpClient()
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

void HttpClient::CheckContent(const QelCrypt2Lib::Logger& logger, const std::wstring& url, const Bytes& content) const
{
    if (url.empty()) {
        logger.Error(L"Server address not set");
        ThrowHttpClientException(102);
    }
    if (content.empty()) {
        logger.Error(L"HTTP Content not set");
        ThrowHttpClientException(102);
    }
}

} // namespace QelHttpClientLib
