/*
 * Offers a WinHTTP-style client interface on top of libcurl and OpenSSL. Sessions, connections and
 * requests live in a process-wide table behind a mutex, and callers hold only keys into it. The
 * calls before WinHttpReceiveResponse merely collect settings, header lines and body; that call
 * runs the whole transfer and stores the status, a few header fields and a bounded body, which the
 * query and read calls then serve from memory. During a TLS handshake the session's callback can
 * examine the server certificate and cancel by closing the request handle.
 */
#include "platform/WinHttp.h"

#include "CertStoreRecord.h"
#include "FileReplace.h"

#include "platform/CurlGlobal.h"
#include "platform/CurlHandles.h"
#include "platform/Folders.h"
#include "platform/LastError.h"
#include "platform/PrivateKeyDecoding.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"
#include "platform/TrustStore.h"
#include "platform/WinError.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qelwin {

namespace {

// The virtual destructor makes the type polymorphic, which the dynamic_pointer_cast in Find
// depends on to tell the three kinds of handle apart.
struct Handle {
    virtual ~Handle() = default;
};

// Requests read these fields during WinHttpReceiveResponse, not when they are opened, so a later
// change of timeouts or callback also reaches requests that already exist.
struct Session : Handle {
    DWORD accessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
    std::string proxy;
    long connectMs = 60000;
    long receiveMs = 30000;
    WINHTTP_STATUS_CALLBACK callback = nullptr;
};

// The shared pointer keeps the session alive for as long as a connection uses it, even after the
// session's own handle is closed.
struct Connection : Handle {
    std::shared_ptr<Session> session;
    std::string host;
    INTERNET_PORT port = 0;
};

// Owns one set of login data and wipes the password on destruction. Copying is disabled so that
// copies of this object cannot multiply the password in memory.
struct Credentials {
    DWORD scheme = 0;
    std::string user;
    std::string password;
    Credentials(DWORD scheme_, std::string user_, std::string password_)
        : scheme(scheme_), user(std::move(user_)), password(std::move(password_))
    {
    }
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    ~Credentials() { SecureWipe(password); }
};

// Header bytes one response may bring (status lines and fields together).
constexpr size_t kMaxHeaderBytes = 1u << 20;
// A client key file larger than this is no key of ours.
constexpr size_t kKeyFileLimit = 64u << 10;

// Settings, body, credentials and client certificate outlast a transfer, so after a 401 or 407 the
// caller can add credentials and call WinHttpReceiveResponse again on the same handle. libcurl and
// OpenSSL get raw pointers to this object during a transfer, so it must stay at one address.
struct Request : Handle {
    std::shared_ptr<Connection> connection;
    std::string verb;
    std::string path;
    bool secure = false;
    bool http10 = false;
    // The first OpenSSL verification error of the last transfer, or 0 if none was reported.
    long verifyError = 0;
    std::vector<std::string> headers;
    std::vector<unsigned char> body;
    uintptr_t context = 0;
    std::optional<Credentials> server;
    std::optional<Credentials> proxy;
    std::optional<CertContext> clientCert;
    // The last response.
    long status = 0;
    // Unset means the response had no such field; an empty string means the field was there
    // without a value.
    std::optional<std::string> contentType;
    std::string wwwAuthenticate;
    std::string proxyAuthenticate;
    std::vector<unsigned char> reply;
    size_t maxReply = WINHTTP_DEFAULT_MAX_RESPONSE_BYTES;
    size_t headerBytes = 0;
    // exceeded: the body went on past maxReply (or past the memory to keep
    // it); the transfer was stopped there, and reading past the kept bytes
    // fails.
    CurlBoundedSink replySink;
    bool headerOutOfMemory = false;
    // Stays within reply.size(), which the unsigned subtractions in the query and read calls rely
    // on.
    size_t readPos = 0;
    CertBytes serverCert;
    bool certRequested = false;
    bool rejected = false;
    // The table key, not an owning reference. It is what the status callback receives and what
    // CheckServer looks up to see whether the handle was closed.
    HINTERNET self = nullptr;
};

// The table and its lock are never destroyed: a worker its owner gave up
// on may still open or close handles while the process exits.
std::mutex& TableMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<HINTERNET, std::shared_ptr<Handle>>& Handles()
{
    static auto* handles = new std::map<HINTERNET, std::shared_ptr<Handle>>;
    return *handles;
}

// The key is the object's own address, unique while the object lives. It has to be read before the
// move empties the pointer.
HINTERNET Register(std::shared_ptr<Handle> handle)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    HINTERNET key = handle.get();
    Handles()[key] = std::move(handle);
    return key;
}

// Returns an owning pointer, so a handle closed by another thread or by the status callback does
// not free the object under its user. The lock covers only the table, not the fields of the object
// found. A key that is missing and a key of the wrong type set different errors.
template <typename T>
std::shared_ptr<T> Find(HINTERNET key)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    const auto it = Handles().find(key);
    auto found = it == Handles().end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!found)
        SetLastError(it == Handles().end() ? static_cast<uint32_t>(ERROR_INVALID_HANDLE)
                                           : ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return found;
}

// Unlike Find, this leaves the last error untouched.
bool IsOpen(HINTERNET key)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    return Handles().count(key) != 0;
}

std::string Narrow(const std::wstring& text)
{
    return WideToUtf8Lossy(text);
}

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// Searches the joined challenge fields without regard to case, so "NTLM,Basic realm=x," sets both
// the NTLM and the basic bit. Text naming none of the four gives 0.
DWORD SchemesOf(const std::string& header)
{
    std::string lower = header;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    DWORD schemes = 0;
    if (lower.find("basic") != std::string::npos)
        schemes |= WINHTTP_AUTH_SCHEME_BASIC;
    if (lower.find("ntlm") != std::string::npos)
        schemes |= WINHTTP_AUTH_SCHEME_NTLM;
    if (lower.find("digest") != std::string::npos)
        schemes |= WINHTTP_AUTH_SCHEME_DIGEST;
    if (lower.find("negotiate") != std::string::npos)
        schemes |= WINHTTP_AUTH_SCHEME_NEGOTIATE;
    return schemes;
}

// Maps exactly one scheme bit; a combination or an unknown value falls back to basic.
long CurlAuth(DWORD scheme)
{
    switch (scheme) {
    case WINHTTP_AUTH_SCHEME_NTLM: return static_cast<long>(CURLAUTH_NTLM);
    case WINHTTP_AUTH_SCHEME_DIGEST: return static_cast<long>(CURLAUTH_DIGEST);
    case WINHTTP_AUTH_SCHEME_NEGOTIATE: return static_cast<long>(CURLAUTH_NEGOTIATE);
    default: return static_cast<long>(CURLAUTH_BASIC);
    }
}

void KeepHeader(Request* request, const char* data, size_t n)
{
    const std::string line(data, n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which bytes above 0x7F can be as plain char.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        // For a value that is all blanks or line ends, find_last_not_of returns npos; adding 1
        // wraps to 0 and the whole string is erased.
        value.erase(value.find_last_not_of("\r\n \t") + 1);
        // A server may send one field per scheme, so values are appended, not replaced. SchemesOf
        // later searches the joined text.
        if (name == "www-authenticate")
            request->wwwAuthenticate += value + ",";
        else if (name == "proxy-authenticate")
            request->proxyAuthenticate += value + ",";
        else if (name == "content-type")
            request->contentType = value;
    } else if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirection or an interim answer).
        request->wwwAuthenticate.clear();
        request->proxyAuthenticate.clear();
        request->contentType.reset();
    }
}

// libcurl's header callback: no exception leaves it; returning less than
// was given stops the transfer.
size_t WriteHeader(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* request = static_cast<Request*>(user);
    const size_t n = size * count;
    // The count runs over every response of one transfer, interim answers and authentication
    // rounds included, and is reset only by WinHttpReceiveResponse.
    request->headerBytes += n;
    if (request->headerBytes > kMaxHeaderBytes)
        return 0;
    try {
        KeepHeader(request, data, n);
    } catch (...) {
        // The flag lets ErrorOf tell lack of memory from other aborted writes, since libcurl
        // reports the same code for both.
        request->headerOutOfMemory = true;
        return 0;
    }
    return n;
}

// The slot under which an SSL_CTX carries its Request pointer. It is negative until WinHttpOpen
// reserves it, and one slot serves the whole process.
int g_requestIndex = -1;

// OpenSSL calls this during chain verification. It finds the request by way of the SSL and its
// SSL_CTX, records the first error, and at depth 0, the server's own certificate, stores the
// encoding and lets the session's callback decide. It can turn success into failure, but a failed
// preverify is returned as it came.
int CheckServer(int preverify, X509_STORE_CTX* store)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* request = ssl ? static_cast<Request*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), g_requestIndex)) : nullptr;
    // Later errors often follow from the first, so only that one is kept for
    // WinHttpSecureFailureReason.
    if (!preverify && request && request->verifyError == 0)
        request->verifyError = X509_STORE_CTX_get_error(store);
    if (!preverify || !request || X509_STORE_CTX_get_error_depth(store) != 0)
        return preverify;
    // With a null pointer i2d_X509 allocates the buffer itself, which is why OPENSSL_free has to
    // release it.
    unsigned char* der = nullptr;
    const int n = i2d_X509(X509_STORE_CTX_get_current_cert(store), &der);
    if (n > 0)
        request->serverCert.assign(der, der + n);
    OPENSSL_free(der);
    const auto& session = request->connection->session;
    // This runs inside the handshake, before any HTTP header or credential goes to the server.
    // serverCert is already filled, so the callback can call WinHttpQueryServerCertificate. The
    // table lock must not be held here, because closing the handle takes it on this same thread;
    // the shared pointer in WinHttpReceiveResponse keeps the request alive after such a close.
    if (session->callback) {
        session->callback(request->self, request->context, WINHTTP_CALLBACK_STATUS_SENDING_REQUEST, nullptr, 0);
        if (!IsOpen(request->self))
            request->rejected = true;
    }
    return request->rejected ? 0 : preverify;
}

// OpenSSL is C code that an exception must not cross, so an exception counts as a failed
// verification.
int VerifyCallback(int preverify, X509_STORE_CTX* store) noexcept
{
    try {
        return CheckServer(preverify, store);
    } catch (...) {
        return 0;
    }
}

// Called when the server asks for a client certificate and none is loaded. Returning 0 continues
// the handshake without one; the flag matters only if the transfer then fails, when ErrorOf
// reports that a certificate is needed.
int ClientCertCallback(SSL* ssl, X509**, EVP_PKEY**) noexcept
{
    auto* request = static_cast<Request*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), g_requestIndex));
    if (request)
        request->certRequested = true;
    return 0;
}

// Loads the private key belonging to a certificate from the user's key folder. The container name
// becomes a file name, hence the check before the path is built. The caller owns the result and
// must free it; null means there is no usable key.
EVP_PKEY* KeyOf(const CertContext& certificate)
{
    if (!certificate.KeyProvInfo() || !IsPlainContainerName(certificate.KeyProvInfo()->containerName))
        return nullptr;
    const std::string path = UserDataFolder() + "/qel-keys/" + Narrow(certificate.KeyProvInfo()->containerName);
    // Our own decoder: OpenSSL's leaves copies of the key in freed memory.
    WipedText pem;
    FileDescriptor folder;
    std::string reached;
    if (ReachKeyFile(path, false, folder, reached) != 0 || ReadWholeFile(reached, kKeyFileLimit, pem.text) != 0)
        return nullptr;
    return DecodePrivateKeyPem(pem.text.data(), pem.text.size());
}

// Prepares the SSL_CTX of one transfer, borrowing the request pointer without owning it. Without a
// client certificate it installs the callback that notes the server's wish for one; with one,
// certificate and key must both load or the transfer fails before the handshake.
CURLcode SetUpTls(void* context, void* user)
{
    auto* ctx = static_cast<SSL_CTX*>(context);
    auto* request = static_cast<Request*>(user);
    SSL_CTX_set_ex_data(ctx, g_requestIndex, request);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyCallback);
    if (!request->clientCert) {
        SSL_CTX_set_client_cert_cb(ctx, ClientCertCallback);
        return CURLE_OK;
    }
    const CertBytes& der = request->clientCert->Encoded();
    // d2i_X509 advances the pointer it is given, so it gets a copy instead of the vector's own.
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    EVP_PKEY* key = KeyOf(*request->clientCert);
    // The certificate goes in first, so that OpenSSL can refuse a private key that does not match
    // it.
    const bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    // The SSL_CTX holds its own references, so both are released whether or not loading worked;
    // null is accepted by both calls.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

CURLcode SslContext(CURL*, void* context, void* user) noexcept
{
    try {
        return SetUpTls(context, user);
    } catch (...) {
        return CURLE_SSL_CERTPROBLEM;
    }
}

// The flags are tested before the code because libcurl sees only a broken handshake or a stopped
// write and cannot say why. For example, a handle closed in the callback surfaces as a certificate
// or handshake failure, but is reported here as a cancelled operation.
DWORD ErrorOf(CURLcode rc, const Request& request)
{
    if (request.certRequested && !request.clientCert)
        return ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED;
    if (request.rejected)
        return ERROR_WINHTTP_OPERATION_CANCELLED;
    if (request.replySink.outOfMemory || request.headerOutOfMemory)
        return static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return ERROR_WINHTTP_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_SSL_CONNECT_ERROR:
        // A handshake that failed without a complaint about the server's
        // certificate (an old protocol, no common cipher, not TLS at all).
        return request.verifyError != 0 ? ERROR_WINHTTP_SECURE_FAILURE : ERROR_WINHTTP_SECURE_CHANNEL_ERROR;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM: return ERROR_WINHTTP_SECURE_FAILURE;
    default: return ERROR_WINHTTP_CONNECTION_ERROR;
    }
}

} // namespace

bool WinHttpCrackUrl(const std::wstring& url, WinHttpUrl& parts)
{
    parts = WinHttpUrl();
    const size_t colon = url.find(L"://");
    if (colon == std::wstring::npos || colon == 0) {
        SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        return false;
    }
    parts.scheme = Lower(url.substr(0, colon));
    if (parts.scheme != L"http" && parts.scheme != L"https") {
        SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        return false;
    }
    const size_t hostStart = colon + 3;
    const size_t hostEnd = url.find_first_of(L"/?#", hostStart);
    std::wstring authority = url.substr(hostStart, hostEnd == std::wstring::npos ? std::wstring::npos : hostEnd - hostStart);
    // The last @ ends the user part, so one inside a password does not cut the host short.
    const size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos)
        authority.erase(0, at + 1);
    const size_t portColon = authority.rfind(L':');
    // A colon with a bracket after it belongs to an IPv6 address: "[::1]" has no port, while
    // "[::1]:8080" has one. The brackets stay in the host.
    if (portColon != std::wstring::npos && authority.find(L']', portColon) == std::wstring::npos) {
        // std::stoul throws on empty or non-numeric text, so "host:" lands in the same handler as
        // a port out of range.
        try {
            const unsigned long port = std::stoul(authority.substr(portColon + 1));
            if (port == 0 || port > 65535)
                throw std::out_of_range("port");
            parts.port = static_cast<INTERNET_PORT>(port);
        } catch (...) {
            SetLastError(ERROR_WINHTTP_INVALID_URL);
            return false;
        }
        authority.erase(portColon);
    }
    if (authority.empty()) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return false;
    }
    parts.host = authority;
    // An explicit port 0 was refused above, so 0 here can only mean that none was given.
    if (parts.port == 0)
        parts.port = parts.scheme == L"https" ? 443 : 80;
    if (hostEnd != std::wstring::npos) {
        const std::wstring rest = url.substr(hostEnd);
        const size_t query = rest.find_first_of(L"?#");
        parts.path = rest.substr(0, query);
        if (query != std::wstring::npos)
            parts.extra = rest.substr(query);
    }
    return true;
}

// Performs the process-wide setup before the first session exists: libcurl's initialisation, and
// the SSL_CTX slot that CheckServer and SetUpTls need.
HINTERNET WinHttpOpen(const std::wstring&, DWORD accessType, const std::wstring& proxy)
{
    CurlGlobalInit();
    if (g_requestIndex < 0)
        g_requestIndex = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    if (!IsHeaderUrl(proxy)) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    session->accessType = accessType;
    session->proxy = Narrow(proxy);
    return Register(session);
}

// Both values are milliseconds; the other two numbers are accepted and ignored.
bool WinHttpSetTimeouts(HINTERNET handle, int, int connect, int, int receive)
{
    auto session = Find<Session>(handle);
    if (!session)
        return false;
    session->connectMs = connect;
    session->receiveMs = receive;
    return true;
}

bool WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback, DWORD)
{
    auto session = Find<Session>(handle);
    if (!session)
        return false;
    session->callback = callback;
    return true;
}

HINTERNET WinHttpConnect(HINTERNET handle, const std::wstring& host, INTERNET_PORT port)
{
    auto session = Find<Session>(handle);
    if (!session)
        return nullptr;
    if (!IsHeaderUrl(host)) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->session = session;
    connection->host = Narrow(host);
    connection->port = port;
    return Register(connection);
}

// Contacts nobody yet. The three texts end up in the request line or select its form, so they are
// checked before anything is created, and an empty path becomes "/".
HINTERNET WinHttpOpenRequest(HINTERNET handle, const std::wstring& verb, const std::wstring& path, DWORD flags,
                             const std::wstring& version)
{
    auto connection = Find<Connection>(handle);
    if (!connection)
        return nullptr;
    if (!IsHeaderText(verb) || !IsHeaderText(path) || !IsHeaderText(version)) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        return nullptr;
    }
    auto request = std::make_shared<Request>();
    request->connection = connection;
    request->verb = Narrow(verb);
    request->path = path.empty() ? "/" : Narrow(path);
    request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
    request->http10 = version == L"HTTP/1.0";
    request->self = Register(request);
    return request->self;
}

bool WinHttpAddRequestHeaders(HINTERNET handle, const std::wstring& headers, DWORD)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    // One or more lines, each ended by CR LF (the last one may lack it); a
    // CR, LF or NUL inside a line is refused, and then nothing is added.
    const std::string text = Narrow(headers);
    std::vector<std::string> lines;
    // For "A: 1\r\nB: 2" the first end is 4 and start moves to 6; then find returns npos, min
    // turns that into 10, and start becomes 12, which ends the loop.
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find("\r\n", start), text.size());
        const std::string line = text.substr(start, end - start);
        if (!IsHeaderText(line)) {
            SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
            return false;
        }
        if (!line.empty())
            lines.push_back(line);
        start = end + 2;
    }
    request->headers.insert(request->headers.end(), lines.begin(), lines.end());
    return true;
}

// Sends nothing: it keeps the context for the callback and replaces the body. WinHttpWriteData
// appends, so it has to come after this call or its bytes are lost.
bool WinHttpSendRequest(HINTERNET handle, const void* optional, DWORD optionalLength, DWORD, uintptr_t context)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    request->context = context;
    request->body.clear();
    if (optional && optionalLength)
        request->body.assign(static_cast<const unsigned char*>(optional),
                             static_cast<const unsigned char*>(optional) + optionalLength);
    return true;
}

bool WinHttpWriteData(HINTERNET handle, const void* data, DWORD length, DWORD* written)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    request->body.insert(request->body.end(), static_cast<const unsigned char*>(data),
                         static_cast<const unsigned char*>(data) + length);
    if (written)
        *written = length;
    return true;
}

// Runs the complete exchange and blocks until it ends. It first clears the results of an earlier
// call, then builds a fresh libcurl handle from the stored settings. The request pointer is
// declared before the handle and so outlives it, as the raw pointers given to libcurl require.
bool WinHttpReceiveResponse(HINTERNET handle)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    const auto& connection = request->connection;
    const auto& session = connection->session;
    CurlEasy curl = NewCurlEasy();
    if (!curl) {
        SetLastError(static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
        return false;
    }
    CURL* h = curl.get();
    request->status = 0;
    request->reply.clear();
    request->reply.shrink_to_fit();
    request->headerBytes = 0;
    // The bound is copied into the sink here, so WinHttpSetMaxResponseBytes takes effect from the
    // next transfer.
    request->replySink = CurlBoundedSink{&request->reply, request->maxReply};
    request->headerOutOfMemory = false;
    request->readPos = 0;
    request->contentType.reset();
    request->wwwAuthenticate.clear();
    request->proxyAuthenticate.clear();
    request->certRequested = false;
    request->rejected = false;
    request->verifyError = 0;
    const std::string url = std::string(request->secure ? "https://" : "http://") + connection->host + ":" +
                            std::to_string(connection->port) + request->path;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (request->http10)
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // An empty string switches proxies off even when the environment names one. With any other
    // access type the option stays unset, and libcurl consults its proxy environment variables.
    if (session->accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY)
        curl_easy_setopt(h, CURLOPT_PROXY, session->proxy.c_str());
    else if (session->accessType == WINHTTP_ACCESS_TYPE_NO_PROXY)
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, session->connectMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, session->receiveMs);
    curl_slist* list = nullptr;
    for (const std::string& header : request->headers)
        list = curl_slist_append(list, header.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    if (request->verb == "POST" || request->verb == "PUT") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request->body.size()));
        // libcurl does not copy this data, so the body must stay unchanged until the transfer
        // ends. The size is set explicitly because the bytes may contain zeros.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request->body.data());
        // PUT goes the same way as POST so that the body is sent; only the method word changes.
        if (request->verb == "PUT")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (request->verb != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request->verb.c_str());
    }
    if (request->server) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CurlAuth(request->server->scheme));
        curl_easy_setopt(h, CURLOPT_USERNAME, request->server->user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request->server->password.c_str());
    }
    if (request->proxy) {
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, CurlAuth(request->proxy->scheme));
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request->proxy->user.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request->proxy->password.c_str());
    }
    const std::string bundle = TrustBundlePath();
    // Without a bundle path libcurl keeps its built-in choice of trusted certificates.
    if (!bundle.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, SslContext);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, request.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlWriteBounded);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &request->replySink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, request.get());
    const CURLcode rc = curl_easy_perform(h);
    // A body stopped at the bound still has its status and fields; what
    // was kept can be read, and reading on fails.
    const bool stopped = rc == CURLE_WRITE_ERROR && request->replySink.exceeded && !request->replySink.outOfMemory;
    // An oversized header block also ends in CURLE_WRITE_ERROR but leaves exceeded unset, so it
    // counts as a failure, unlike a body cut at its bound.
    if (rc != CURLE_OK && !stopped) {
        SetLastError(ErrorOf(rc, *request));
        return false;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &request->status);
    return true;
}

bool WinHttpQueryStatusCode(HINTERNET handle, DWORD& status)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    // Still 0 before the first transfer and after a failed one, because the code is fetched only
    // on success.
    if (request->status == 0) {
        SetLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
        return false;
    }
    status = static_cast<DWORD>(request->status);
    return true;
}

bool WinHttpQueryContentType(HINTERNET handle, std::wstring& contentType)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    if (!request->contentType) {
        SetLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
        return false;
    }
    contentType = Utf8ToWideLossy(*request->contentType);
    return true;
}

bool WinHttpQueryDataAvailable(HINTERNET handle, DWORD& available)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    // Offers at most 65536 bytes a call, so a body of 100000 read in full each time shows as
    // 65536, 34464 and then 0. Zero with true marks the end of the body; for a body that was cut
    // short it becomes an error instead.
    available = static_cast<DWORD>(std::min<size_t>(request->reply.size() - request->readPos, 65536));
    if (available == 0 && request->replySink.exceeded) {
        SetLastError(static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
        return false;
    }
    return true;
}

bool WinHttpReadData(HINTERNET handle, void* buffer, DWORD length, DWORD& read)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    read = static_cast<DWORD>(std::min<size_t>(length, request->reply.size() - request->readPos));
    // A read of zero bytes succeeds even at the cut; only a real attempt to go on fails.
    if (read == 0 && length != 0 && request->replySink.exceeded) {
        SetLastError(static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
        return false;
    }
    std::copy_n(request->reply.data() + request->readPos, read, static_cast<unsigned char*>(buffer));
    request->readPos += read;
    return true;
}

bool WinHttpQueryAuthSchemes(HINTERNET handle, DWORD& supported, DWORD& first, DWORD& target)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    // A 407 comes from the proxy; any other status is answered from the server's challenges.
    const bool proxy = request->status == 407;
    supported = SchemesOf(proxy ? request->proxyAuthenticate : request->wwwAuthenticate);
    target = proxy ? WINHTTP_AUTH_TARGET_PROXY : WINHTTP_AUTH_TARGET_SERVER;
    // Isolates the lowest set bit, as ~x + 1 is the negative of x in unsigned arithmetic: 10
    // (binary 1010) yields 2.
    first = supported & (~supported + 1);
    if (supported == 0) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    return true;
}

bool WinHttpSetCredentials(HINTERNET handle, DWORD target, DWORD scheme, const std::wstring& user,
                           const std::wstring& password)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    if (!IsHeaderText(user) || !IsHeaderText(password)) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        return false;
    }
    // Any target other than the proxy is taken as the server. The data is used from the next
    // WinHttpReceiveResponse on.
    std::optional<Credentials>& kept = target == WINHTTP_AUTH_TARGET_PROXY ? request->proxy : request->server;
    // Destroys the previous entry first, which wipes its password.
    kept.reset();
    kept.emplace(scheme, Narrow(user), Narrow(password));
    return true;
}

bool WinHttpSetMaxResponseBytes(HINTERNET handle, size_t bytes)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    request->maxReply = bytes;
    return true;
}

bool WinHttpSetClientCertificate(HINTERNET handle, const CertContext& certificate)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    request->clientCert = certificate;
    return true;
}

bool WinHttpQueryServerCertificate(HINTERNET handle, CertBytes& der)
{
    auto request = Find<Request>(handle);
    if (!request)
        return false;
    // serverCert is filled only once the chain has verified down to the server's own certificate,
    // so a failed check alone supplies nothing here.
    if (!request->secure || request->serverCert.empty()) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return false;
    }
    der = request->serverCert;
    return true;
}

// Returns an OpenSSL verification code. 0 can mean that no error was recorded or that the handle
// was not valid; only the latter sets the last error.
long WinHttpSecureFailureReason(HINTERNET handle)
{
    auto request = Find<Request>(handle);
    return request ? request->verifyError : 0;
}

// Drops just the table's reference. Connections and requests that use the object, or a transfer
// still running on it, keep it alive until they finish.
bool WinHttpCloseHandle(HINTERNET handle)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    if (Handles().erase(handle) == 0) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_HANDLE));
        return false;
    }
    return true;
}

} // namespace qelwin
