/*
 * Sends one HTTP or HTTPS request through WinINet and collects the answer. Connect splits the URL
 * and opens the session and connection; SendRequest needs that connection, opens the request on it
 * and repeats the sending while errors or login challenges can be settled. Passwords pass through
 * a wrapper that wipes their wide copy. Results are reported as codes, and the three handles stay
 * open until Close or the destructor releases them, apart from a request dropped after a send
 * error.
 */
#include "signer/services/TInetTransfer.h"

#include "platform/HeaderText.h"
#include "platform/LastError.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "platform/WinInet.h"

#include <algorithm>

namespace {

constexpr size_t kReadChunk = 16384;
constexpr size_t kContentTypeLimit = 1024;
constexpr size_t kCredentialLimit = 1024;

// Both null and the all-ones value, INVALID_HANDLE_VALUE in Windows terms, count as no handle.
bool Valid(void* handle) { return handle != nullptr && handle != reinterpret_cast<void*>(~uintptr_t{0}); }

std::wstring Wide(const std::string& text) { return qelwin::Utf8ToWideLossy(text); }

std::string Narrow(const std::wstring& text) { return qelwin::WideToUtf8Lossy(text); }

// A narrow secret as a wide text for the platform call, wiped afterwards.
class WideSecret {
public:
    explicit WideSecret(const std::string& text) : text_(Wide(text)) {}
    ~WideSecret() { qelwin::SecureWipe(text_); }
    WideSecret(const WideSecret&) = delete;
    WideSecret& operator=(const WideSecret&) = delete;
    const std::wstring& Text() const { return text_; }
    // The writable form lets a platform call fill in a typed password directly, so that text is
    // wiped by the destructor too.
    std::wstring& Text() { return text_; }

private:
    std::wstring text_;
};

} // namespace

TInetTransfer::~TInetTransfer() { Close(); }

bool TInetTransfer::CanConnect() { return qelwin::InternetAttemptConnect(); }

void TInetTransfer::Close() {
    // The order matters: the request belongs to the connection and the connection to the session,
    // so the innermost handle is closed first. Each is set to null, which makes a second Close
    // harmless and allows a new Connect.
    for (void** handle : {&request_, &connection_, &session_}) {
        if (Valid(*handle))
            qelwin::InternetCloseHandle(*handle);
        *handle = nullptr;
    }
}

int TInetTransfer::Connect() {
    // A transfer must be closed before it is connected again. That also holds after a failure
    // further down, where the session may already be open.
    if (Valid(session_) || Valid(connection_))
        return kWrongState;
    if (url_.empty())
        return kEmptyUrl;
    qelwin::WinHttpUrl parts;
    if (!qelwin::InternetCrackUrl(Wide(url_), parts) || parts.host.empty() || parts.path.empty())
        return kBadUrl;
    if (parts.scheme == L"http")
        secure_ = false;
    else if (parts.scheme == L"https")
        secure_ = true;
    else
        return kBadUrl;
    hostName_ = Narrow(parts.host);
    // Without the extra-information part the path keeps the query.
    urlPath_ = Narrow(parts.path + parts.extra);
    // A port in the URL wins; without one, https gets 443 and http gets 80.
    port_ = parts.port != 0 ? parts.port : (secure_ ? 443 : 80);
    if (!CanConnect())
        return kOffline;
    const std::wstring proxy = accessType == qelwin::INTERNET_OPEN_TYPE_PROXY ? Wide(proxyServer_) : std::wstring();
    session_ = qelwin::InternetOpen(Wide(userAgent_), accessType, proxy);
    if (!Valid(session_))
        return kOpenSessionFailed;
    // Seconds become milliseconds in 64 bits and are then held between one second and the largest
    // signed 32-bit value. Thus 0 gives 1000, 30 gives 30000, and 3000000 would give 3000000000
    // but is cut to 2147483647.
    const int64_t timeout = std::max<int64_t>(int64_t{timeoutSeconds} * 1000, 1000);
    qelwin::InternetSetTimeouts(session_, static_cast<qelwin::DWORD>(std::min<int64_t>(timeout, 0x7fffffff)));
    connection_ = qelwin::InternetConnect(session_, Wide(hostName_), port_);
    if (!Valid(connection_))
        return kConnectFailed;
    // With an explicit proxy the stored login is set on the connection at once, before any 407 has
    // been seen.
    if (accessType == qelwin::INTERNET_OPEN_TYPE_PROXY) {
        WideSecret password(proxyPassword_);
        if (!qelwin::InternetSetCredentials(connection_, true, Wide(proxyUserName_), password.Text()))
            return kConnectFailed;
    }
    return kOk;
}

bool TInetTransfer::AddHeader(const std::string& name, uint16_t value) {
    return AddHeader(name, std::to_string(value));
}

bool TInetTransfer::AddHeader(const std::string& name, const std::string& value) {
    // Headers can be added only while a request is open. Name and value are both checked because
    // they are joined into one raw header line, where a line break would begin another header.
    if (!Valid(request_) || !qelwin::IsHeaderText(name) || !qelwin::IsHeaderText(value))
        return false;
    return qelwin::HttpAddRequestHeaders(request_, Wide(name + ": " + value + "\r\n"));
}

int TInetTransfer::SendRequest(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer) {
    if (!Valid(connection_))
        return kWrongState;
    // The request is opened on first use. One left open by an earlier call is used again.
    if (!Valid(request_)) {
        const qelwin::DWORD flags = secure_ ? qelwin::INTERNET_FLAG_SECURE : 0;
        request_ = qelwin::HttpOpenRequest(connection_, Wide(verb_), Wide(urlPath_), L"HTTP/1.0", flags);
        if (!Valid(request_)) {
            request_ = nullptr;
            return kOpenRequestFailed;
        }
    }
    // Bodies beyond the bound are not read, dropped ones neither.
    qelwin::InternetSetMaxAnswerBytes(request_, maxAnswerBytes);
    // A starting value only. The server's own code is stored just on the kHttpError path, so the
    // status has meaning together with that result.
    httpStatus_ = 400;
    bool serverKnown = false;
    bool proxyKnown = false;
    AddHeader("Accept", "*/*");
    // The time-stamp transfer's type ends with its own line end, which the
    // header line gets anyway; any other break in it fails the request
    // before anything is sent.
    std::string contentType = contentType_;
    if (contentType.size() >= 2 && contentType.compare(contentType.size() - 2, 2, "\r\n") == 0)
        contentType.resize(contentType.size() - 2);
    if (!contentType.empty() && !AddHeader("Content-Type", contentType))
        return kOpenRequestFailed;
    bool sent = false;
    // Every round counts against kSends, whether it was spent on a broken connection, a dialog or
    // a login. When the rounds run out, the result is kNoAnswer.
    for (int attempts = 0; attempts < kSends && !sent; ++attempts) {
        if (!qelwin::HttpSendRequest(request_, request.data(), static_cast<qelwin::DWORD>(request.size()))) {
            const uint32_t error = qelwin::GetLastError();
            switch (error) {
            case qelwin::ERROR_HTTP_INVALID_SERVER_RESPONSE:
            case qelwin::ERROR_INTERNET_CANNOT_CONNECT:
            case qelwin::ERROR_INTERNET_CONNECTION_ABORTED:
            // Connection faults are simply tried again; this continue belongs to the for loop,
            // while the break below leaves only the switch.
            case qelwin::ERROR_INTERNET_CONNECTION_RESET: continue;
            default: break;
            }
            const int handled = HandleSendError(error);
            if (handled == 0)
                continue;
            qelwin::InternetCloseHandle(request_);
            // Closing the handle may change the thread's last error, so the send error is put back
            // for whoever builds the message. The null handle keeps Close from closing it twice.
            qelwin::SetLastError(error);
            request_ = nullptr;
            return handled;
        }
        qelwin::DWORD status = 0;
        if (!qelwin::HttpQueryStatusCode(request_, status))
            return kNoAnswer;
        if (status == 401 || status == 407) {
            // The body of the refusal is read and dropped, since WinINet wants an answer read to
            // its end before the same request is sent again.
            ReadAnswer(nullptr);
            // Server and proxy logins are tracked apart. The first 401 of a call opens the dialog;
            // if a user name was typed, a second 401 sends the stored login without asking. A 407
            // follows the same course with its own flag.
            if (!AskCredentials(status == 407, status == 407 ? proxyKnown : serverKnown))
                return kNoAnswer;
        } else if (status >= 400 && status <= 505) {
            ReadAnswer(nullptr);
            httpStatus_ = status;
            return kHttpError;
        } else {
            sent = true;
        }
    }
    if (!sent)
        return kNoAnswer;
    if (!answerContentType_.empty()) {
        std::wstring type;
        if (!qelwin::HttpQueryContentType(request_, type))
            return kNoAnswer;
        std::string narrow = Narrow(type);
        if (narrow.size() > kContentTypeLimit)
            narrow.resize(kContentTypeLimit);
        // A part match is enough, so an expected "text/xml" accepts "text/xml; charset=utf-8". An
        // empty expectation skips the check.
        if (narrow.find(answerContentType_) == std::string::npos)
            return kWrongContentType;
    }
    return ReadAnswer(answer);
}

// Returns 0 when the cause was dealt with and the request may be sent again, otherwise the code
// SendRequest must return.
int TInetTransfer::HandleSendError(uint32_t error) {
    switch (error) {
    case qelwin::ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
        if (clientCertificate == nullptr)
            return kClientCertificateNeeded;
        qelwin::InternetSetClientCertificate(request_, *clientCertificate);
        return 0;
    case qelwin::ERROR_INTERNET_INCORRECT_PASSWORD:
    case qelwin::ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case qelwin::ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case qelwin::ERROR_INTERNET_INVALID_CA:
    case qelwin::ERROR_INTERNET_SEC_CERT_REV_FAILED:
        // The user decides in the system's dialog; nothing is waved through here.
        return qelwin::InternetErrorDlg(request_, error) == static_cast<qelwin::DWORD>(qelwin::ERROR_CANCELLED)
                   ? kCancelled
                   : 0;
    default: return kSendFailed;
    }
}

bool TInetTransfer::AskCredentials(bool proxy, bool& known) {
    // The references point at the members, so a typed login is kept for later calls, and a proxy
    // login also for the next Connect.
    std::string& userName = proxy ? proxyUserName_ : serverUserName_;
    std::string& password = proxy ? proxyPassword_ : serverPassword_;
    if (known) {
        WideSecret secret(password);
        return qelwin::InternetSetCredentials(request_, proxy, Wide(userName), secret.Text());
    }
    if (qelwin::InternetErrorDlg(request_, qelwin::ERROR_INTERNET_INCORRECT_PASSWORD) ==
        static_cast<qelwin::DWORD>(qelwin::ERROR_CANCELLED))
        return false;
    std::wstring typedUser;
    WideSecret typedPassword("");
    qelwin::InternetQueryCredentials(request_, proxy, typedUser, typedPassword.Text());
    typedUser.resize(std::min(typedUser.size(), kCredentialLimit));
    typedPassword.Text().resize(std::min(typedPassword.Text().size(), kCredentialLimit));
    // The old password is wiped before the assignment, which could otherwise leave its bytes in
    // released memory.
    qelwin::SecureWipe(password);
    userName = Narrow(typedUser);
    password = Narrow(typedPassword.Text());
    // With an empty user name the method still returns true, but the next challenge shows the
    // dialog again.
    known = !userName.empty();
    return true;
}

// Reads the request to its end. With a null pointer the data is only drained; otherwise it is
// appended to what the buffer already holds, and on failure the buffer is left untouched.
int TInetTransfer::ReadAnswer(std::vector<uint8_t>* answer) {
    // The caller's buffer only grows by a whole answer within the bound.
    std::vector<uint8_t> body;
    std::vector<uint8_t> chunk(kReadChunk);
    for (;;) {
        qelwin::DWORD read = 0;
        if (!qelwin::InternetReadFile(request_, chunk.data(), static_cast<qelwin::DWORD>(chunk.size()), read))
            return kReadFailed;
        if (read == 0)
            break;
        if (answer == nullptr)
            continue;
        read = std::min<qelwin::DWORD>(read, static_cast<qelwin::DWORD>(chunk.size()));
        // Compared with the room left, so the sum cannot overflow; the body never exceeds the
        // bound, so the difference cannot go below zero. With a bound of 20000, a first read of
        // 16384 leaves 3616, and a second of 5000 fails.
        if (read > maxAnswerBytes - body.size())
            return kReadFailed;
        body.insert(body.end(), chunk.begin(), chunk.begin() + read);
    }
    if (answer != nullptr)
        answer->insert(answer->end(), body.begin(), body.end());
    return kOk;
}
