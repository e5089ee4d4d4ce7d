// The WinINet calls the HTTP library's WinINet client makes, on top of the
// WinHTTP stand-in (platform/WinHttp.h). HttpSendRequestW performs the
// request. Stored user names and passwords of a connection are offered to
// the server when it asks. The password dialog is a host callback; without
// one the dialog answers as a user who cancels (ERROR_SUCCESS for a refused
// password after a 401, ERROR_CANCELLED for ERROR_INTERNET_INCORRECT_PASSWORD
// raised by a send). Failures answer false or null with the last error set.
#pragma once

#include "platform/CertContext.h"
#include "platform/WinHttp.h"

#include <string>

namespace qelwin {

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED = 12044;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

// The host's answer to WinINet's password dialog for a request (the error
// the dialog is shown for); ERROR_INTERNET_FORCE_RETRY asks to send again.
using InternetDialogCallback = DWORD (*)(HINTERNET request, DWORD error, void* userData);
void SetInternetDialogCallback(InternetDialogCallback callback, void* userData);

// InternetCrackUrlW: host, user name, password and URL path.
bool InternetCrackUrl(const std::wstring& url, WinHttpUrl& parts);
bool InternetAttemptConnect();
HINTERNET InternetOpen(const std::wstring& agent, DWORD accessType, const std::wstring& proxy);
HINTERNET InternetConnect(HINTERNET internet, const std::wstring& host, INTERNET_PORT port);
// INTERNET_OPTION_USERNAME/PASSWORD and their proxy forms on a connection or
// a request; a request's own values come before its connection's. The
// password dialog stores what the user typed on the request.
bool InternetSetCredentials(HINTERNET connection, bool proxy, const std::wstring& user, const std::wstring& password);
// Reads them back; empty texts when none were set on that handle.
bool InternetQueryCredentials(HINTERNET handle, bool proxy, std::wstring& user, std::wstring& password);
// INTERNET_OPTION_CONNECT/SEND/RECEIVE_TIMEOUT (and their data and listen
// forms) of a session, all to the same number of milliseconds.
bool InternetSetTimeouts(HINTERNET internet, DWORD milliseconds);
HINTERNET HttpOpenRequest(HINTERNET connection, const std::wstring& verb, const std::wstring& path,
                          const std::wstring& version, DWORD flags);
bool HttpAddRequestHeaders(HINTERNET request, const std::wstring& headers);
bool HttpSendRequest(HINTERNET request, const void* body, DWORD length);
bool HttpQueryStatusCode(HINTERNET request, DWORD& status);
bool HttpQueryContentType(HINTERNET request, std::wstring& contentType);
bool InternetQueryDataAvailable(HINTERNET request, DWORD& available);
bool InternetReadFile(HINTERNET request, void* buffer, DWORD length, DWORD& read);
// The most answer bytes the request keeps (WinHttpSetMaxResponseBytes).
bool InternetSetMaxAnswerBytes(HINTERNET request, size_t bytes);
// InternetErrorDlg over the desktop window.
DWORD InternetErrorDlg(HINTERNET request, DWORD error);
// INTERNET_OPTION_CLIENT_CERT_CONTEXT.
bool InternetSetClientCertificate(HINTERNET request, const CertContext& certificate);
bool InternetCloseHandle(HINTERNET handle);

constexpr DWORD INTERNET_COOKIE_HTTPONLY = 0x00002000;
// InternetGetCookieExW over the user's cookie file (platform/InternetCookies.h):
// the cookies that go with a request to `url`, each as "name=value", joined
// by "; "; only those called `name` when it is not empty; HttpOnly cookies
// only with INTERNET_COOKIE_HTTPONLY. `size` counts characters with the
// terminator: a null `data` receives the size needed (true), a too small
// one too (ERROR_INSUFFICIENT_BUFFER). ERROR_NO_MORE_ITEMS when no cookie
// matches, ERROR_INVALID_PARAMETER for a null size or a URL that is no
// http or https URL.
bool InternetGetCookieEx(const std::wstring& url, const std::wstring& name, wchar_t* data, DWORD* size, DWORD flags);

} // namespace qelwin
