#include "http/CurlHttpClient.h"

#include "http/Base64Encode.h"
#include "http/HttpClientException.h"

#include <common/LoggedText.h>
#include <common/LoggedUrl.h>

#include <common/DerEncode.h>
#include <common/TlsCredentials.h>
#include <platform/CurlGlobal.h>
#include <platform/CurlHandles.h>
#include <platform/SecureWipe.h>
#include <platform/TextConv.h>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace QelHttpClientLib {

namespace {

std::string Narrow(const std::wstring& text)
{
    return qelwin::WideToUtf8(text).value_or(std::string());
}

std::wstring Wide(const std::string& text)
{
    return qelwin::Utf8ToWideLossy(text);
}

// libcurl's and OpenSSL's callbacks: no exception leaves them.
CURLcode SslContextHook(CURL*, void* context, void* user) noexcept
{
    auto* client = static_cast<CurlHttpClient*>(user);
    if (!client)
        return CURLE_FAILED_INIT;
    try {
        return static_cast<CURLcode>(client->InitSSLContext(static_cast<SSL_CTX*>(context)));
    } catch (...) {
        return CURLE_FAILED_INIT;
    }
}

int CheckPinnedCertificate(int preverify, X509_STORE_CTX* store)
{
    if (preverify == 0)
        return 0;
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    SSL_CTX* context = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    auto* client = context ? static_cast<CurlHttpClient*>(SSL_CTX_get_app_data(context)) : nullptr;
    if (!client || !client->HasCertificatePinningCallback())
        return 0;
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(store);
    X509* leaf = chain && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : X509_STORE_CTX_get0_cert(store);
    if (!leaf)
        return 0;
    const HttpClient::Bytes bytes = qelstd::DerEncode(leaf, i2d_X509);
    if (bytes.empty())
        return 0;
    bool accept = false;
    return client->CheckCertificate(bytes, accept) && accept ? preverify : 0;
}

int SslVerifyCallback(int preverify, X509_STORE_CTX* store) noexcept
{
    try {
        return CheckPinnedCertificate(preverify, store);
    } catch (...) {
        return 0;
    }
}

using Secret = qelwin::WipedText;

} // namespace

CurlHttpClient::CurlHttpClient() : HttpClient(L"CurlHttpClient")
{
    qelwin::CurlGlobalInit();
    CurlHttpClient::Reset();
}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::Reset()
{
    HttpClient::Reset();
    CaCertificates = nullptr;
    ConnectTimeout = 5;
    TotalTimeout = kDefaultTimeout;
    LowSpeedLimit = 1;
    LowSpeedTime = kDefaultTimeout;
    MaxReplyBytes = kMaxReplyBytes;
}

void CurlHttpClient::Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size)
{
    Perform(reply, url, data, size, true);
}

void CurlHttpClient::Put(Bytes&, const wchar_t*, const unsigned char*, size_t)
{
    ThrowHttpClientException(150);
}

void CurlHttpClient::Put(Bytes&, const std::wstring&, const Bytes&)
{
    ThrowHttpClientException(150);
}

void CurlHttpClient::Get(Bytes& reply, const wchar_t* url)
{
    Perform(reply, url, nullptr, 0, false);
}

std::string CurlHttpClient::PinnedKeys() const
{
    std::string joined;
    for (const X509Certificate& pinned : GetPinnedPublicKeys()) {
        const Bytes spki = pinned.GetSubjectPublicKeyInfo();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
            ThrowHttpClientException(130, L"CryptHash - Error loading Message Digest");
        if (EVP_DigestUpdate(context.get(), spki.data(), spki.size()) != 1)
            ThrowHttpClientException(130, L"CryptHash - Error updating Message Digest");
        if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
            ThrowHttpClientException(130, L"CryptHash - Error finalizing Message Digest");
        std::string text;
        Base64Encode(digest, length, text, 0);
        if (text.empty())
            ThrowHttpClientException(124);
        if (!joined.empty())
            joined += ";";
        joined += "sha256//" + text;
    }
    return joined;
}

void CurlHttpClient::Perform(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size, bool post)
{
    HttpStatus = 0;
    CheckRequest(url, post, data, size);
    qelwin::CurlEasy curl = qelwin::NewCurlEasy();
    if (!curl) {
        m_logger.Error(L"CURL init failed");
        ThrowHttpClientException(101);
    }
    CURL* h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    const std::wstring wideUrl(url);
    const std::wstring loggedUrl = qelstd::LoggedUrl(wideUrl);
    const std::string narrowUrl = Narrow(wideUrl);
    curl_easy_setopt(h, CURLOPT_URL, narrowUrl.c_str());
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"URL: %ls", loggedUrl.c_str());

    qelwin::CurlHeaderList headers;
    if (!QueryContentType.empty()) {
        qelwin::CurlAppend(headers, "Content-Type: " + Narrow(QueryContentType));
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"Content-Type: %ls", QueryContentType.c_str());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeout);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, TotalTimeout);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, LowSpeedLimit);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, LowSpeedTime);
    if (!UserName.empty()) {
        const Secret user(Narrow(UserName));
        const Secret password(Narrow(Password));
        Secret credentials;
        credentials.text.reserve(user.text.size() + 1 + password.text.size());
        credentials.text.append(user.text).append(1, ':').append(password.text);
        Secret encoded;
        Base64Encode(reinterpret_cast<const unsigned char*>(credentials.text.data()), credentials.text.size(),
                     encoded.text, 0);
        static const char kBasic[] = "Authorization: Basic ";
        Secret header;
        header.text.reserve(sizeof kBasic + encoded.text.size());
        header.text.append(kBasic).append(encoded.text);
        qelwin::CurlAppend(headers, header.text);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (CaCertificates && !CaCertificates->empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    const std::string proxy = Narrow(ProxyAddress);
    const std::string proxyUser = Narrow(ProxyUserName);
    const Secret proxyPassword(Narrow(ProxyPassword));
    if (UseProxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"Proxy URL: %ls", qelstd::LoggedUrl(ProxyAddress).c_str());
        if (!ProxyUserName.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.text.c_str());
            if (m_logger.IsDebugEnabled())
                m_logger.DebugF(L"Proxy UserName: %ls", ProxyUserName.c_str());
        }
    }
    const std::string pinned = GetPinnedPublicKeys().empty() ? std::string() : PinnedKeys();
    if (!pinned.empty()) {
        if (m_logger.IsInfoEnabled())
            m_logger.InfoF(L"Pinned public keys: %ls", Wide(pinned).c_str());
        const CURLcode rc = curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, pinned.c_str());
        if (rc != CURLE_OK) {
            m_logger.ErrorF(L"curl_easy_setopt(CURLOPT_PINNEDPUBLICKEY) failed. Result code=%d. Message=%ls",
                            static_cast<int>(rc), Wide(qelstd::LoggedText(errorBuffer)).c_str());
            ThrowHttpClientException(102, L"CURLOPT_PINNEDPUBLICKEY");
        }
    }
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    // A redirection never leaves TLS for plain HTTP.
    const bool secure = narrowUrl.compare(0, 8, "https://") == 0;
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, SslContextHook);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
    if (post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(size));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
    }
    reply.clear();
    qelwin::CurlBoundedSink sink{&reply, MaxReplyBytes};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, qelwin::CurlWriteBounded);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        m_logger.ErrorF(L"HTTP request failed. Result code=%d. Message=%ls", static_cast<int>(rc),
                        Wide(sink.exceeded ? "reply body too large" : qelstd::LoggedText(errorBuffer)).c_str());
        ThrowHttpClientException(rc == CURLE_OPERATION_TIMEDOUT ? 123 : 105);
    }
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"HTTP request succesful.");
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    HttpStatus = status;
    if (status >= 200 && status <= 299) {
        if (ReplyContentType.empty())
            return;
        char* contentType = nullptr;
        curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
        if (!contentType) {
            m_logger.ErrorF(L"Cant't get header Content-Type from reply (URL=%ls)", loggedUrl.c_str());
            ThrowHttpClientException(114);
        }
        if (Narrow(ReplyContentType) != contentType) {
            m_logger.ErrorF(L"HTTP reply header contains bad Content-Type '%ls' (URL=%ls)", Wide(contentType).c_str(),
                            loggedUrl.c_str());
            ThrowHttpClientException(114);
        }
        return;
    }
    if (status == 0) {
        m_logger.ErrorF(L"Can't get HTTP status code from reply (URL=%ls)", loggedUrl.c_str());
        ThrowHttpClientException(105, L"Can't get HTTP status code from reply");
    }
    m_logger.ErrorF(L"Server HTTP reply contains HTTP status code %ld (URL=%ls)", status, loggedUrl.c_str());
    if (status == 401)
        ThrowHttpClientException(121);
    if (m_logger.IsErrorEnabled()) {
        const size_t shown = std::min(reply.size(), kMaxLoggedBody);
        const std::wstring body =
            L"HTTP body: " + qelstd::LoggedText(std::string(reply.begin(), reply.begin() + shown), shown);
        m_logger.Error(body.c_str());
    }
    ThrowHttpClientException(status == 503 ? 120 : 122);
}

int CurlHttpClient::InitSSLContext(SSL_CTX* context)
{
    std::vector<X509*> anchors;
    if (CaCertificates)
        for (const X509Certificate& ca : *CaCertificates)
            anchors.push_back(ca.GetX509());
    X509* clientCertificate = ClientCertificate ? ClientCertificate->GetX509() : nullptr;
    const HttpClientKey* key = clientCertificate ? ClientCertificate->GetKey() : nullptr;
    if (!qelstd::AddTlsCredentials(context, anchors, clientCertificate, key ? key->GetKey() : nullptr, m_logger))
        return CURLE_FAILED_INIT;
    if (HasCertificatePinningCallback() && context) {
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, SslVerifyCallback);
        SSL_CTX_set_app_data(context, this);
    }
    return CURLE_OK;
}

} // namespace QelHttpClientLib
