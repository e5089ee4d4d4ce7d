// One HTTP POST over libcurl that collects the answer and a transfer log
// for error reports. The transfer is bounded: http and https only, no
// redirect followed, a connect timeout, a stall timer, an overall deadline
// and an answer of at most kMaxResponseBytes; the server's certificate and
// name are verified against the product's trusted roots.
#pragma once

#include "platform/CurlHandles.h"

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace QelCertMgrc {

class PostRequest {
public:
    class Exception : public std::runtime_error {
    public:
        Exception(const std::string& step, int code) : std::runtime_error(step), step_(step), code_(code) {}
        // The text is the step's, a line feed and the transfer log.
        Exception(const std::string& step, const std::string& log, int code)
            : std::runtime_error(step + "\n" + log), step_(step), code_(code)
        {
        }
        // libcurl's result of the failed step; 0 for the HTTP status.
        int GetCode() const { return code_; }
        // What failed, without the transfer log.
        const std::string& GetStep() const { return step_; }

    private:
        std::string step_;
        int code_;
    };

    static constexpr size_t kMaxResponseBytes = 4u << 20;
    static constexpr long kConnectTimeoutSeconds = 10;
    // A transfer that moves less than a byte a second for this long has
    // stalled.
    static constexpr long kStallSeconds = 20;
    static constexpr long kDeadlineSeconds = 60;

    // The time bounds of one transfer.
    struct Limits {
        long connectSeconds = kConnectTimeoutSeconds;
        long stallSeconds = kStallSeconds;
        long deadlineMilliseconds = kDeadlineSeconds * 1000;
    };

    PostRequest();
    ~PostRequest();
    PostRequest(const PostRequest&) = delete;
    PostRequest& operator=(const PostRequest&) = delete;

    void SetUrl(const std::string& url);
    void SetPostData(const unsigned char* bytes, size_t length);
    // The bounds in force: the defaults above unless set.
    const Limits& GetLimits() const { return limits_; }
    void SetLimits(const Limits& limits);
    // The overall deadline of the transfer (kDeadlineSeconds unless set).
    void SetDeadline(long milliseconds);
    // A transfer under way ends (CURLE_ABORTED_BY_CALLBACK) once the test
    // answers true (asked about once a second, also while nothing moves);
    // empty for none. It must not throw.
    void SetCancel(std::function<bool()> cancelled);
    void Send();

    const std::vector<unsigned char>& GetResponse() const { return response_; }
    const char* GetErrorText() const { return errorText_; }

private:
    [[noreturn]] void Fail(const std::string& step, int code) const;
    static int Debug(CURL* handle, curl_infotype type, char* data, size_t size, void* log);
    static int Progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    Limits limits_;
    std::function<bool()> cancelled_;
    qelwin::CurlHeaderList headers_;
    std::vector<unsigned char> response_;
    std::vector<unsigned char> requestBody_;
    char errorText_[CURL_ERROR_SIZE + 1] = {};
    std::ostringstream verboseLog_;
    qelwin::CurlEasy curl_;
};

} // namespace QelCertMgrc
