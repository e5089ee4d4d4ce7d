// The WinHTTP calls the HTTP library's WinHTTP client makes, over libcurl,
// synchronous only. A request is performed when its response is received;
// WinHttpSendRequest and WinHttpWriteData only collect the body. TLS server
// validation trusts the system's store as libcurl finds it, or the bundle of
// TrustBundlePath(). A client certificate set on a request is used with the
// PEM key file that its key-provider record names: the container name is a
// file name in "<UserDataFolder>/qel-keys". A response body is kept only up
// to the request's bound (WinHttpSetMaxResponseBytes): past it the transfer
// is stopped, the kept bytes can still be read, and reading on fails with
// ERROR_NOT_ENOUGH_MEMORY. Failures answer false or null with the thread's
// last error set.
#pragma once

#include "platform/CertContext.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelwin {

using HINTERNET = void*;
using INTERNET_PORT = uint16_t;

constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;
constexpr DWORD WINHTTP_ADDREQ_FLAG_ADD = 0x20000000;

constexpr DWORD WINHTTP_AUTH_SCHEME_BASIC = 0x1;
constexpr DWORD WINHTTP_AUTH_SCHEME_NTLM = 0x2;
constexpr DWORD WINHTTP_AUTH_SCHEME_PASSPORT = 0x4;
constexpr DWORD WINHTTP_AUTH_SCHEME_DIGEST = 0x8;
constexpr DWORD WINHTTP_AUTH_SCHEME_NEGOTIATE = 0x10;
constexpr DWORD WINHTTP_AUTH_TARGET_SERVER = 0;
constexpr DWORD WINHTTP_AUTH_TARGET_PROXY = 1;

constexpr DWORD WINHTTP_CALLBACK_FLAG_SEND_REQUEST = 0x00000300;
constexpr DWORD WINHTTP_CALLBACK_STATUS_SENDING_REQUEST = 0x00000100;

constexpr DWORD ERROR_WINHTTP_TIMEOUT = 12002;
constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
constexpr DWORD ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_WINHTTP_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_WINHTTP_CONNECTION_ERROR = 12030;
constexpr DWORD ERROR_WINHTTP_RESEND_REQUEST = 12032;
constexpr DWORD ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED = 12044;
constexpr DWORD ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_WINHTTP_SECURE_CHANNEL_ERROR = 12157;
constexpr DWORD ERROR_WINHTTP_SECURE_FAILURE = 12175;

constexpr size_t WINHTTP_DEFAULT_MAX_RESPONSE_BYTES = size_t{64} << 20;

struct WinHttpUrl {
    std::wstring scheme; // "http" or "https"
    std::wstring host;
    INTERNET_PORT port = 0; // the URL's, else 80 or 443
    std::wstring path;
    std::wstring extra; // query and fragment
};

// The session's status callback: (request, context, status, info, length).
using WINHTTP_STATUS_CALLBACK = void (*)(HINTERNET, uintptr_t, DWORD, void*, DWORD);

bool WinHttpCrackUrl(const std::wstring& url, WinHttpUrl& parts);
HINTERNET WinHttpOpen(const std::wstring& agent, DWORD accessType, const std::wstring& proxy);
bool WinHttpSetTimeouts(HINTERNET session, int resolve, int connect, int send, int receive);
bool WinHttpSetStatusCallback(HINTERNET session, WINHTTP_STATUS_CALLBACK callback, DWORD flags);
HINTERNET WinHttpConnect(HINTERNET session, const std::wstring& host, INTERNET_PORT port);
// `version` "HTTP/1.0" asks for HTTP/1.0; empty for the default.
HINTERNET WinHttpOpenRequest(HINTERNET connection, const std::wstring& verb, const std::wstring& path, DWORD flags,
                             const std::wstring& version = std::wstring());
// `headers`: header lines each ended by CR LF; a line holding another CR, LF
// or NUL is refused (ERROR_INVALID_PARAMETER) and none is added.
bool WinHttpAddRequestHeaders(HINTERNET request, const std::wstring& headers, DWORD modifiers);
bool WinHttpSendRequest(HINTERNET request, const void* optional, DWORD optionalLength, DWORD totalLength,
                        uintptr_t context);
bool WinHttpWriteData(HINTERNET request, const void* data, DWORD length, DWORD* written);
bool WinHttpReceiveResponse(HINTERNET request);
// WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER and
// WINHTTP_QUERY_CONTENT_TYPE.
bool WinHttpQueryStatusCode(HINTERNET request, DWORD& status);
bool WinHttpQueryContentType(HINTERNET request, std::wstring& contentType);
bool WinHttpQueryDataAvailable(HINTERNET request, DWORD& available);
bool WinHttpReadData(HINTERNET request, void* buffer, DWORD length, DWORD& read);
bool WinHttpQueryAuthSchemes(HINTERNET request, DWORD& supported, DWORD& first, DWORD& target);
bool WinHttpSetCredentials(HINTERNET request, DWORD target, DWORD scheme, const std::wstring& user,
                           const std::wstring& password);
// WINHTTP_OPTION_CLIENT_CERT_CONTEXT and WINHTTP_OPTION_SERVER_CERT_CONTEXT.
bool WinHttpSetClientCertificate(HINTERNET request, const CertContext& certificate);
bool WinHttpQueryServerCertificate(HINTERNET request, CertBytes& der);
bool WinHttpCloseHandle(HINTERNET handle);

// The most body bytes a request keeps of each response, by default
// WINHTTP_DEFAULT_MAX_RESPONSE_BYTES.
bool WinHttpSetMaxResponseBytes(HINTERNET request, size_t bytes);

// A TLS handshake that fails without a verification error of the server's
// certificate answers ERROR_WINHTTP_SECURE_CHANNEL_ERROR.
// After ERROR_WINHTTP_SECURE_FAILURE: OpenSSL's verification error of the
// server's chain (X509_V_ERR_*), or 0 when the chain passed and the host
// name did not match.
long WinHttpSecureFailureReason(HINTERNET request);

} // namespace qelwin
