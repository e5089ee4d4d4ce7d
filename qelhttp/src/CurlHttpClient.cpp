#include "qelhttp/CurlHttpClient.h"

#include "qelhttp/HeaderFields.h"
#include "qelhttp/HttpException.h"
#include "qelhttp/ProxySelection.h"

#include <common/LoggedText.h>
#include <common/LoggedUrl.h>
#include <common/QelHelpers.h>
#include <common/TlsCredentials.h>
#include <platform/CurlHandles.h>
#include <platform/SecureWipe.h>
#include <platform/TextConv.h>
#include <platform/TrustStore.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace QelHttp {
namespace {

std::string Utf8(const std::wstring& text)
{
    return qelwin::WideToUtf8Lossy(text);
}

std::wstring Wide(const std::string& text)
{
    return qelwin::Utf8ToWideLossy(text);
}

// The header sink, and the body whose room an announced length reserves.
struct HeaderSink {
    qelwin::CurlBoundedSink header;
    qelwin::CurlBoundedSink* body = nullptr;
};

size_t WriteHeader(char* data, size_t size, size_t count, void* target) noexcept
{
    auto* sink = static_cast<HeaderSink*>(target);
    const size_t n = qelwin::CurlWriteBounded(data, size, count, &sink->header);
    if (n == 0 || sink->body == nullptr)
        return n;
    static const char kLength[] = "content-length:";
    const size_t nameLength = sizeof kLength - 1;
    if (n <= nameLength || strncasecmp(data, kLength, nameLength) != 0)
        return n;
    try {
        const std::string value(data + nameLength, n - nameLength);
        char* end = nullptr;
        const unsigned long long announced = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str() && announced > 0 && announced <= sink->body->limit)
            sink->body->bytes->reserve(static_cast<size_t>(announced));
    } catch (...) {
        sink->body->outOfMemory = true;
        sink->body->exceeded = true;
        return 0;
    }
    return n;
}

// libcurl's TLS hook: no exception leaves it.
CURLcode ContextTrampoline(CURL*, void* context, void* user) noexcept
{
    if (!user)
        return static_cast<CURLcode>(2);
    try {
        return static_cast<CURLcode>(
            static_cast<CurlHttpClient*>(user)->InitSSLContext(static_cast<SSL_CTX*>(context)));
    } catch (...) {
        return static_cast<CURLcode>(2);
    }
}

} // namespace

CurlHttpClient::CurlHttpClient(QelCrypt2Lib::LogDomain& logDomain) : m_logger(logDomain, L"CurlHttpClient")
{
    Reset();
}

CurlHttpClient::~CurlHttpClient()
{
    qelwin::SecureWipe(Password);
}

void CurlHttpClient::Reset()
{
    qelwin::SecureWipe(Password);
    HttpClient::Reset();
    CACertificates = nullptr;
    ConnectTimeout = 5;
    Timeout = kDefaultTimeout;
    LowSpeedLimit = 1;
    LowSpeedTime = kDefaultTimeout;
    MaxBodyBytes = kDefaultMaxBodyBytes;
    MaxHeaderBytes = kDefaultMaxHeaderBytes;
    TooLargeCode = 105;
}

HttpResponse CurlHttpClient::Get(const wchar_t* url)
{
    return Execute(GET, url, nullptr, 0);
}

HttpResponse CurlHttpClient::Get(const std::wstring& url)
{
    if (url.empty()) {
        m_logger.Error(L"Server address not set");
        throw HttpException(102);
    }
    return Get(url.c_str());
}

HttpResponse CurlHttpClient::Post(const wchar_t* url, const unsigned char* data, size_t count)
{
    return Execute(POST, url, data, count);
}

HttpResponse CurlHttpClient::Post(const std::wstring& url, const std::vector<unsigned char>& content)
{
    if (url.empty()) {
        m_logger.Error(L"Server address not set");
        throw HttpException(102);
    }
    if (content.empty()) {
        m_logger.Error(L"HTTP Content not set");
        throw HttpException(102);
    }
    return Post(url.c_str(), content.data(), content.size());
}

HttpResponse CurlHttpClient::Execute(Method method, const wchar_t* url, const unsigned char* data, size_t count)
{
    LastStatus = 0;
    if (!url || !*url) {
        m_logger.Error(L"Server address not set");
        throw HttpException(102);
    }
    if (method == POST) {
        if (!data || count == 0) {
            m_logger.Error(L"HTTP Content not set");
            throw HttpException(102);
        }
        if (ContentType.empty()) {
            m_logger.Error(L"Query content-type not set");
            throw HttpException(102);
        }
    }
    // Caller text that becomes a header holds no line break of its own.
    for (const std::wstring* text : {&ContentType, &Cookie}) {
        if (!qelwin::IsHeaderText(*text)) {
            m_logger.Error(L"Header value contains CR, LF or NUL");
            throw HttpException(102);
        }
    }
    if (UseProxy) {
        if (!ProxyServer.empty())
            throw HttpException(139);
        m_logger.Error(L"UseProxy set true, but proxy server address not set");
        throw HttpException(102);
    }
    qelwin::CurlEasy handle = qelwin::NewCurlEasy();
    if (!handle) {
        m_logger.Error(L"CURL init failed");
        throw HttpException(101);
    }
    CURL* h = handle.get();
    const std::wstring wideUrl(url);
    const std::wstring loggedUrl = qelstd::LoggedUrl(wideUrl);
    const std::string utf8Url = Utf8(wideUrl);
    m_logger.DebugF(L"URL: %ls", loggedUrl.c_str());

    qelwin::CurlHeaderList headers;
    if (!ContentType.empty()) {
        const std::wstring line = L"Content-Type: " + ContentType;
        qelwin::CurlAppend(headers, Utf8(line));
        m_logger.DebugF(L"Adding header: '%ls'", line.c_str());
    }
    if (!Cookie.empty()) {
        qelwin::WipedText line("Cookie: " + Utf8(Cookie));
        qelwin::CurlAppend(headers, line.text);
        m_logger.Debug(L"Adding header: 'Cookie: ...'");
    }
    if (!UserName.empty()) {
        qelwin::WipedText credentials(Utf8(UserName) + ":" + Utf8(Password));
        char* encoded = qel_base64_encode(reinterpret_cast<const unsigned char*>(credentials.text.data()),
                                          static_cast<long>(credentials.text.size()), 0, nullptr);
        if (!encoded) {
            m_logger.Error(L"CURL init failed");
            throw HttpException(101);
        }
        qelwin::WipedText line(std::string("Authorization: Basic ") + encoded);
        qelwin::SecureWipe(encoded, std::strlen(encoded));
        std::free(encoded);
        qelwin::CurlAppend(headers, line.text);
        m_logger.Debug(L"Adding header: 'Authorization: Basic ...'");
    }

    char errorBuffer[256] = {};
    curl_easy_setopt(h, CURLOPT_URL, utf8Url.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectTimeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(Timeout));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(LowSpeedLimit));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(LowSpeedTime));
    // A reply that announces a longer body is refused before any of it.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string bundle = qelwin::TrustBundlePath();
    if (!bundle.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, ContextTrampoline);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
    if (method == POST) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(count));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
    }
    HttpResponse response;
    qelwin::CurlBoundedSink body{&response.Body, MaxBodyBytes};
    HeaderSink headerSink{{&response.Header, MaxHeaderBytes}, &body};
    const qelwin::CurlBoundedSink& header = headerSink.header;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, qelwin::CurlWriteBounded);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headerSink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    // The proxy is always set explicitly, so that libcurl never takes one
    // from the environment; "" means a direct connection.
    const std::optional<std::string> proxy = SelectProxy(wideUrl, m_logger);
    if (proxy) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERPWD, ":");
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM | CURLAUTH_NEGOTIATE));
        curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        const char* message = body.exceeded || rc == CURLE_FILESIZE_EXCEEDED ? "reply body too large"
                              : header.exceeded ? "reply header too large"
                                                : errorBuffer;
        m_logger.ErrorF(L"HTTP request failed. Result code=%d. Message=%ls", static_cast<int>(rc),
                        Wide(qelstd::LoggedText(message)).c_str());
        if (rc == CURLE_OPERATION_TIMEDOUT)
            throw HttpException(123);
        const bool tooLarge = (body.exceeded && !body.outOfMemory) || rc == CURLE_FILESIZE_EXCEEDED ||
                              (header.exceeded && !header.outOfMemory);
        throw HttpException(tooLarge ? TooLargeCode : 105);
    }
    if (m_logger.IsDebugEnabled()) {
        std::string text(response.Header.begin(), response.Header.end());
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        m_logger.DebugF(L"HTTP response header: %ls", qelstd::LoggedText(text, text.size()).c_str());
        m_logger.Debug(L"HTTP request succesful.");
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    LastStatus = static_cast<int32_t>(status);
    if (status < 200 || status > 299) {
        if (status == 0) {
            m_logger.ErrorF(L"Can't get HTTP status code from reply (URL=%ls)", loggedUrl.c_str());
            throw HttpException(105, L"Can't get HTTP status code from reply");
        }
        m_logger.ErrorF(L"Server HTTP reply contains HTTP status code %ld (URL=%ls)", status, loggedUrl.c_str());
        if (status == 401)
            throw HttpException(121);
        const std::string shown(response.Body.begin(),
                                response.Body.begin() + std::min(response.Body.size(), kMaxLoggedBody));
        m_logger.Error((L"HTTP body: " + qelstd::LoggedText(shown, kMaxLoggedBody)).c_str());
        throw HttpException(status == 503 ? 120 : 122);
    }
    if (!ExpectedContentType.empty()) {
        char* contentType = nullptr;
        curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
        if (!contentType) {
            m_logger.ErrorF(L"Cant't get header Content-Type from reply (URL=%ls)", loggedUrl.c_str());
            throw HttpException(114);
        }
        if (Utf8(ExpectedContentType) != contentType) {
            m_logger.ErrorF(L"HTTP reply header contains bad Content-Type '%ls' (URL=%ls)", Wide(contentType).c_str(),
                            loggedUrl.c_str());
            throw HttpException(114);
        }
    }

    // The reply as the caller gets it.
    long again = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &again) != CURLE_OK || again == 0) {
        m_logger.Error(L"Can't get HTTP status code from reply");
        m_logger.ErrorF(L"Can't read response data (URL=%ls)", loggedUrl.c_str());
        throw HttpException(105);
    }
    response.StatusCode = static_cast<int32_t>(again);
    std::string value;
    if (FindHeaderField(response.Header, "Content-Transfer-Encoding", value)) {
        response.TransferEncoding = Wide(value);
    } else {
        m_logger.Warning(L"Can't get header Content-Transfer-Encoding from reply");
        if (FindHeaderField(response.Header, "X-Content-Transfer-Encoding", value))
            response.TransferEncoding = Wide(value);
        else
            m_logger.Warning(L"Can't get header X-Content-Transfer-Encoding from reply");
    }
    if (FindHeaderField(response.Header, "Content-Type", value))
        response.ContentType = Wide(value);
    else
        m_logger.Warning(L"Can't get header Content-Type from reply");
    if (FindHeaderField(response.Header, "Content-Disposition", value)) {
        for (const auto& parameter : DispositionParameters(value))
            response.ContentDisposition[Wide(parameter.first)] = Wide(parameter.second);
    } else {
        m_logger.Warning(L"Can't get header Content-Disposition from reply");
    }
    return response;
}

int CurlHttpClient::InitSSLContext(SSL_CTX* context)
{
    std::vector<X509*> anchors;
    if (CACertificates)
        for (const HttpCertificate& anchor : *CACertificates)
            anchors.push_back(anchor.GetX509());
    X509* clientCertificate = ClientCertificate ? ClientCertificate->GetX509() : nullptr;
    EVP_PKEY* clientKey = clientCertificate ? ClientCertificate->GetPrivateKey() : nullptr;
    return qelstd::AddTlsCredentials(context, anchors, clientCertificate, clientKey, m_logger) ? 0 : 2;
}

} // namespace QelHttp
