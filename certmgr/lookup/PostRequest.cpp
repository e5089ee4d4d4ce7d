/*
 * Sends one HTTP POST through a libcurl easy handle and keeps the answer. The constructor sets the
 * options that stay the same, the setters add address, body, limits and cancelling, and Send runs
 * the transfer. libcurl is given pointers to members such as the log stream, the error buffer and
 * the body, so the object has to stay in place while the handle is in use. Failures go through
 * Fail, which attaches the transfer log gathered so far.
 */
#include "certmgr/PostRequest.h"

#include "platform/TrustStore.h"

#include <algorithm>

namespace QelCertMgrc {

namespace {

// What a peer can make the transfer log grow to; the rest is dropped.
constexpr std::streamoff kMaxLogBytes = 64 * 1024;

} // namespace

// Called by libcurl during a transfer. Response bodies and raw TLS data are left out of the log,
// while request bodies and headers go in. The return value has to be 0.
int PostRequest::Debug(CURL*, curl_infotype type, char* data, size_t size, void* log)
{
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT &&
        type != CURLINFO_DATA_OUT)
        return 0;
    // An exception must not pass through libcurl's C frames, so a log that cannot grow merely
    // loses text.
    try {
        auto* stream = static_cast<std::ostringstream*>(log);
        const std::streamoff written = stream->tellp();
        // tellp gives -1 once the stream has failed. With 65530 bytes written, a piece of 100 is
        // cut to the 6 that still fit.
        if (written >= 0 && written < kMaxLogBytes)
            stream->write(data, static_cast<std::streamsize>(
                                    std::min<std::streamoff>(static_cast<std::streamoff>(size), kMaxLogBytes - written)));
    } catch (...) {
    }
    return 0;
}

PostRequest::PostRequest()
{
    curl_ = qelwin::NewCurlEasy();
    if (!curl_)
        throw Exception("Creating the transfer failed", CURLE_FAILED_INIT);
    CURL* curl = curl_.get();
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &PostRequest::Debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, static_cast<void*>(&verboseLog_));
    // Without the verbose option libcurl would not call Debug.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText_);
    // A lookup must not hold the worker thread, nor leave for another place.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process and not
    // just this thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    SetLimits(Limits());
    // Works together with the stall time from SetLimits: a transfer slower than 1 byte a second
    // for that long is aborted.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Stops a response whose announced size is too large. The sink in Send carries the same limit
    // for the bytes that actually arrive.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
    const std::string bundle = qelwin::TrustBundlePath();
    // With no bundle path, libcurl keeps its built-in choice of CA certificates.
    if (!bundle.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
    // An "Expect:" with no value removes the header libcurl may add to larger posts, and with it
    // the wait for a 100 Continue.
    if (!qelwin::CurlAppend(headers_, "Expect:") || !qelwin::CurlAppend(headers_, "Content-Type: text/xml") ||
        !qelwin::CurlAppend(headers_, "Connection: close"))
        Fail("Setting headers failed", CURLE_OUT_OF_MEMORY);
    // libcurl does not copy the list, so headers_ has to live as long as transfers are made.
    CURLcode result = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.get());
    if (result != CURLE_OK)
        Fail("Setting headers failed", result);
    result = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &qelwin::CurlWriteBounded);
    if (result != CURLE_OK)
        Fail("Setting write function failed", result);
}

PostRequest::~PostRequest() = default;

void PostRequest::Fail(const std::string& step, int code) const
{
    throw Exception(step, verboseLog_.str(), code);
}

void PostRequest::SetUrl(const std::string& url)
{
    // c_str() would end at an embedded zero and libcurl would see a shorter address, so such a URL
    // is refused as malformed.
    const CURLcode result = url.find('\0') == std::string::npos
                                ? curl_easy_setopt(curl_.get(), CURLOPT_URL, url.c_str())
                                : CURLE_URL_MALFORMAT;
    if (result != CURLE_OK)
        Fail("Setting URL failed", result);
}

// Copies the body, because CURLOPT_POSTFIELDS stores only a pointer. The caller's bytes may go
// once this returns.
void PostRequest::SetPostData(const unsigned char* bytes, size_t length)
{
    CURLcode result = curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    if (result != CURLE_OK)
        Fail("Setting post size failed", result);
    requestBody_.assign(bytes, bytes + length);
    // The extra zero keeps data() non-null for an empty body and is not sent: a body of 5 bytes
    // occupies 6 here, but the size set above is 5.
    requestBody_.push_back(0);
    result = curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDS, requestBody_.data());
    if (result != CURLE_OK) {
        requestBody_.clear();
        Fail("Setting post data failed", result);
    }
}

void PostRequest::SetLimits(const Limits& limits)
{
    // Remembered so that SetDeadline can change one limit and apply the others again unchanged.
    limits_ = limits;
    curl_easy_setopt(curl_.get(), CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl_.get(), CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    curl_easy_setopt(curl_.get(), CURLOPT_TIMEOUT_MS, limits.deadlineMilliseconds);
}

void PostRequest::SetDeadline(long milliseconds)
{
    Limits limits = limits_;
    limits.deadlineMilliseconds = milliseconds;
    SetLimits(limits);
}

// Polled by libcurl while the transfer runs; any value but 0 aborts it. A callback that throws
// counts as a request to cancel.
int PostRequest::Progress(void* request, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    try {
        return static_cast<PostRequest*>(request)->cancelled_() ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

// An empty function switches the polling off again. Progress calls cancelled_ unchecked, so it may
// be installed only when there is a function.
void PostRequest::SetCancel(std::function<bool()> cancelled)
{
    cancelled_ = std::move(cancelled);
    CURL* curl = curl_.get();
    const bool asked = static_cast<bool>(cancelled_);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, asked ? &PostRequest::Progress : nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, asked ? static_cast<void*>(this) : nullptr);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, asked ? 0L : 1L);
}

void PostRequest::Send()
{
    std::vector<unsigned char> answer;
    qelwin::CurlBoundedSink sink;
    sink.bytes = &answer;
    sink.limit = kMaxResponseBytes;
    // The sink is a local, so this pointer is good only for the transfer below and is set anew on
    // each Send.
    CURLcode result = curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    if (result != CURLE_OK)
        Fail("Setting write function data failed", result);
    result = curl_easy_perform(curl_.get());
    if (result != CURLE_OK)
        Fail("Sending post request failed", result);
    long status = 0;
    curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
    // Stored before the status check, so the body of an error answer is kept too. A transfer that
    // fails earlier leaves response_ as it was.
    response_ = std::move(answer);
    // The transfer itself succeeded here, so there is no CURL code to report and 0 is passed.
    if (status != 200)
        Fail("HTTP status code wasn't 200 OK", 0);
}

} // namespace QelCertMgrc
