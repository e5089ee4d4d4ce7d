#include "platform/WinInet.h"

#include "platform/HeaderText.h"
#include "platform/LastError.h"
#include "platform/SecureWipe.h"
#include "platform/WinError.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace qelwin {

namespace {

struct Stored {
    std::wstring user, password, proxyUser, proxyPassword;
    Stored() = default;
    Stored(const Stored&) = default;
    Stored& operator=(const Stored&) = default;
    ~Stored()
    {
        SecureWipe(password);
        SecureWipe(proxyPassword);
    }
};

struct Shared {
    std::mutex mutex;
    InternetDialogCallback dialog = nullptr;
    void* dialogData = nullptr;
    std::map<HINTERNET, Stored> credentials;          // by connection
    std::map<HINTERNET, HINTERNET> requestConnection; // request -> connection
};

// Never destroyed: a worker its owner gave up on may still send or close
// while the process exits.
Shared& State()
{
    static auto* state = new Shared;
    return *state;
}

DWORD TranslateSendError(HINTERNET request, DWORD error)
{
    if (error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR)
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    if (error != ERROR_WINHTTP_SECURE_FAILURE)
        return error;
    switch (WinHttpSecureFailureReason(request)) {
    case 0: return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_CERT_REVOKED: return ERROR_INTERNET_SEC_CERT_REV_FAILED;
    default: return ERROR_INTERNET_INVALID_CA;
    }
}

} // namespace

void SetInternetDialogCallback(InternetDialogCallback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().dialog = callback;
    State().dialogData = userData;
}

bool InternetCrackUrl(const std::wstring& url, WinHttpUrl& parts)
{
    if (!WinHttpCrackUrl(url, parts))
        return false;
    if (parts.path.empty()) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return false;
    }
    return true;
}

bool InternetAttemptConnect()
{
    return true;
}

HINTERNET InternetOpen(const std::wstring& agent, DWORD accessType, const std::wstring& proxy)
{
    const DWORD access = accessType == INTERNET_OPEN_TYPE_PROXY    ? WINHTTP_ACCESS_TYPE_NAMED_PROXY
                         : accessType == INTERNET_OPEN_TYPE_DIRECT ? WINHTTP_ACCESS_TYPE_NO_PROXY
                                                                   : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    HINTERNET internet = WinHttpOpen(agent, access, proxy);
    if (internet)
        WinHttpSetTimeouts(internet, 180000, 180000, 180000, 180000);
    return internet;
}

HINTERNET InternetConnect(HINTERNET internet, const std::wstring& host, INTERNET_PORT port)
{
    return WinHttpConnect(internet, host, port);
}

bool InternetSetCredentials(HINTERNET connection, bool proxy, const std::wstring& user, const std::wstring& password)
{
    if (!IsHeaderText(user) || !IsHeaderText(password)) {
        SetLastError(static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
        return false;
    }
    std::lock_guard<std::mutex> lock(State().mutex);
    Stored& stored = State().credentials[connection];
    (proxy ? stored.proxyUser : stored.user) = user;
    std::wstring& kept = proxy ? stored.proxyPassword : stored.password;
    SecureWipe(kept);
    kept = password;
    return true;
}

bool InternetQueryCredentials(HINTERNET handle, bool proxy, std::wstring& user, std::wstring& password)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    const auto found = State().credentials.find(handle);
    SecureWipe(password);
    if (found == State().credentials.end()) {
        user.clear();
        password.clear();
        return true;
    }
    user = proxy ? found->second.proxyUser : found->second.user;
    password = proxy ? found->second.proxyPassword : found->second.password;
    return true;
}

bool InternetSetTimeouts(HINTERNET internet, DWORD milliseconds)
{
    const int ms = static_cast<int>(std::min<DWORD>(milliseconds, 0x7fffffff));
    return WinHttpSetTimeouts(internet, ms, ms, ms, ms);
}

HINTERNET HttpOpenRequest(HINTERNET connection, const std::wstring& verb, const std::wstring& path,
                          const std::wstring& version, DWORD flags)
{
    HINTERNET request = WinHttpOpenRequest(connection, verb, path,
                                           (flags & INTERNET_FLAG_SECURE) ? WINHTTP_FLAG_SECURE : 0, version);
    if (request) {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().requestConnection[request] = connection;
    }
    return request;
}

bool HttpAddRequestHeaders(HINTERNET request, const std::wstring& headers)
{
    return WinHttpAddRequestHeaders(request, headers, WINHTTP_ADDREQ_FLAG_ADD);
}

bool HttpSendRequest(HINTERNET request, const void* body, DWORD length)
{
    Stored stored;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        const auto connection = State().requestConnection.find(request);
        if (connection != State().requestConnection.end()) {
            const auto found = State().credentials.find(connection->second);
            if (found != State().credentials.end())
                stored = found->second;
        }
        const auto own = State().credentials.find(request);
        if (own != State().credentials.end()) {
            if (!own->second.user.empty()) {
                stored.user = own->second.user;
                stored.password = own->second.password;
            }
            if (!own->second.proxyUser.empty()) {
                stored.proxyUser = own->second.proxyUser;
                stored.proxyPassword = own->second.proxyPassword;
            }
        }
    }
    if (!stored.user.empty())
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, stored.user,
                              stored.password);
    if (!stored.proxyUser.empty())
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, stored.proxyUser,
                              stored.proxyPassword);
    if (WinHttpSendRequest(request, body, length, length, 0) && WinHttpReceiveResponse(request))
        return true;
    SetLastError(TranslateSendError(request, GetLastError()));
    return false;
}

bool HttpQueryStatusCode(HINTERNET request, DWORD& status)
{
    return WinHttpQueryStatusCode(request, status);
}

bool HttpQueryContentType(HINTERNET request, std::wstring& contentType)
{
    return WinHttpQueryContentType(request, contentType);
}

bool InternetQueryDataAvailable(HINTERNET request, DWORD& available)
{
    return WinHttpQueryDataAvailable(request, available);
}

bool InternetReadFile(HINTERNET request, void* buffer, DWORD length, DWORD& read)
{
    return WinHttpReadData(request, buffer, length, read);
}

DWORD InternetErrorDlg(HINTERNET request, DWORD error)
{
    InternetDialogCallback callback;
    void* data;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        callback = State().dialog;
        data = State().dialogData;
    }
    if (callback)
        return callback(request, error, data);
    // A user who cancels.
    DWORD status = 0;
    const bool afterReply = WinHttpQueryStatusCode(request, status) && (status == 401 || status == 407);
    return afterReply ? 0 : static_cast<DWORD>(ERROR_CANCELLED);
}

bool InternetSetMaxAnswerBytes(HINTERNET request, size_t bytes)
{
    return WinHttpSetMaxResponseBytes(request, bytes);
}

bool InternetSetClientCertificate(HINTERNET request, const CertContext& certificate)
{
    return WinHttpSetClientCertificate(request, certificate);
}

bool InternetCloseHandle(HINTERNET handle)
{
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().credentials.erase(handle);
        State().requestConnection.erase(handle);
    }
    return WinHttpCloseHandle(handle);
}

} // namespace qelwin
