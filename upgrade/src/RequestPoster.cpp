#include "upgrade/RequestPoster.h"

#include <cctype>
#include <climits>
#include <curl/curl.h>
#include <exception>
#include <memory>

#include "common/LoggedUrl.h"
#include "platform/Clock.h"
#include "platform/CurlHandles.h"
#include "platform/TextConv.h"
#include "platform/TrustStore.h"
#include "upgrade/HTTPSException.h"
#include "upgrade/ResponseValidator.h"
#include "upgrade/XMLException.h"

namespace {

// Steps of an exchange, carried by its HTTPSException.
constexpr int32_t kStepOpen = 117;
constexpr int32_t kStepConnect = 171;
constexpr int32_t kStepOpenRequest = 184;
constexpr int32_t kStepHeader = 188;
constexpr int32_t kStepSend = 192;
constexpr int32_t kStepContentLength = 201;
constexpr int32_t kStepRead = 232;

constexpr size_t kReadChunk = 500;

struct Target {
    bool secure = false;
    std::string host;
    long port = 0;
    std::string object;
};

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    std::string lower;
    for (char c : a)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == b;
}

[[noreturn]] void ThrowLastErrorAsHTTPSException(int32_t step, CURLcode code, const char* detail)
{
    // libcurl's own text may quote the address or proxy it refused.
    std::string message = qelstd::LoggedText(detail && *detail ? detail : curl_easy_strerror(code));
    if (message.empty())
        message = "Unknown error";
    throw HTTPSException(message, static_cast<int32_t>(code), step);
}

// scheme "://" host [":" port] ["/" object]; the scheme before the first
// colon, the host from two characters after the first slash.
Target SplitAddress(const std::string& address)
{
    Target target;
    size_t colon = address.find(':');
    target.secure = colon != std::string::npos && EqualsIgnoringCase(address.substr(0, colon), "https");
    size_t slash = address.find('/');
    size_t hostStart = slash == std::string::npos ? address.size() : std::min(address.size(), slash + 2);
    size_t hostEnd = address.find_first_of(":/", hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = address.size();
    target.host = address.substr(hostStart, hostEnd - hostStart);
    size_t objectStart = address.find('/', hostEnd);
    target.port = target.secure ? 443 : 80;
    if (hostEnd < address.size() && address[hostEnd] == ':') {
        std::string port = address.substr(hostEnd + 1, (objectStart == std::string::npos ? address.size() : objectStart) - hostEnd - 1);
        long value = 0;
        bool digits = !port.empty() && port.size() <= 5;
        for (char c : port) {
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
            if (!digits)
                break;
            value = value * 10 + (c - '0');
        }
        target.port = digits && value >= 1 && value <= 65535 ? value : 0;
    }
    target.object = objectStart == std::string::npos ? "/" : address.substr(objectStart);
    return target;
}

// What the answer's headers said, seen while they arrive, and why the
// callbacks ended the exchange. The callbacks run inside the HTTP library's C
// code: they never throw, they end the exchange by their answer instead.
struct Transfer {
    std::string* buffer = nullptr;
    const ProgressFunction* progress = nullptr;
    int status = 0;
    bool headersDone = false;
    bool lengthKnown = false;
    unsigned long long contentLength = 0;
    bool missingLength = false;
    uint64_t answerBytes = 0;
    bool tooLong = false;
    long stallMs = 0;
    uint64_t started = 0;
    long exchangeMs = 0;
    bool pastDeadline = false;
    uint64_t lastActivity = 0; // when a byte last moved
    curl_off_t lastSent = 0;
    std::exception_ptr failure; // what a callback caught, thrown again after the exchange
};

// Ends an exchange in which nothing has moved for the stall time, or that
// has run past its deadline.
int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    uint64_t now = qelwin::TickCount64();
    if (now - transfer.started > static_cast<uint64_t>(transfer.exchangeMs)) {
        transfer.pastDeadline = true;
        return 1;
    }
    if (sent != transfer.lastSent) {
        transfer.lastSent = sent;
        transfer.lastActivity = now;
    }
    return now - transfer.lastActivity > static_cast<uint64_t>(transfer.stallMs) ? 1 : 0;
}

size_t ReadHeader(Transfer& transfer, char* data, size_t size, size_t count)
{
    transfer.lastActivity = qelwin::TickCount64();
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        size_t space = line.find(' ');
        transfer.status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        transfer.lengthKnown = false;
        return size * count;
    }
    if (line.empty()) {
        if (transfer.status >= 100 && transfer.status < 200)
            return size * count; // an interim answer; the real one follows
        transfer.headersDone = true;
        if (!transfer.lengthKnown) {
            transfer.missingLength = true;
            return 0; // the service must announce the answer's length
        }
        if (transfer.contentLength > transfer.answerBytes) {
            transfer.tooLong = true;
            return 0; // refused before a byte of it is read
        }
        return size * count;
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsIgnoringCase(line.substr(0, colon), "content-length")) {
        std::string value = line.substr(colon + 1);
        size_t first = value.find_first_not_of(" \t");
        char* end = nullptr;
        if (first != std::string::npos && std::isdigit(static_cast<unsigned char>(value[first]))) {
            unsigned long long length = std::strtoull(value.c_str() + first, &end, 10);
            if (end && value.find_first_not_of(" \t", static_cast<size_t>(end - value.c_str())) == std::string::npos) {
                transfer.contentLength = length;
                transfer.lengthKnown = true;
            }
        }
    }
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    try {
        return ReadHeader(transfer, data, size, count);
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

size_t ReadBody(Transfer& transfer, char* data, size_t size, size_t count)
{
    transfer.lastActivity = qelwin::TickCount64();
    size_t total = size * count;
    if (total > transfer.answerBytes - std::min<uint64_t>(transfer.answerBytes, transfer.buffer->size())) {
        transfer.tooLong = true;
        return 0;
    }
    int32_t announced = transfer.contentLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(transfer.contentLength);
    for (size_t offset = 0; offset < total; offset += kReadChunk) {
        size_t piece = std::min(kReadChunk, total - offset);
        transfer.buffer->append(data + offset, piece);
        if (*transfer.progress) {
            int32_t done = transfer.buffer->size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(transfer.buffer->size());
            (*transfer.progress)(announced, done);
        }
    }
    return total;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    Transfer& transfer = *static_cast<Transfer*>(user);
    try {
        return ReadBody(transfer, data, size, count);
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

RequestPoster::RequestPoster(const std::string& address, const std::wstring& agentName, const TransferLimits& limits)
    : address(address), agentName(agentName), limits(limits)
{
}

void RequestPoster::post(const std::string& request, ResponseValidator& validator, const ProgressFunction& progress)
{
    buffer.clear();
    exchange(request, progress);
    parseAndValidate(validator);
}

void RequestPoster::exchange(const std::string& request, const ProgressFunction& progress)
{
    qelwin::CurlEasy handle = qelwin::NewCurlEasy();
    if (!handle)
        ThrowLastErrorAsHTTPSException(kStepOpen, CURLE_FAILED_INIT, nullptr);
    CURL* curl = handle.get();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const std::string agent = qelwin::WideToUtf8Lossy(agentName);
    if (!qelwin::IsHeaderText(agent))
        ThrowLastErrorAsHTTPSException(kStepHeader, CURLE_BAD_FUNCTION_ARGUMENT, "Invalid agent name");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());

    Target target = SplitAddress(address);
    if (target.host.empty() || target.port == 0)
        ThrowLastErrorAsHTTPSException(kStepConnect, CURLE_URL_MALFORMAT, "Invalid server address");
    std::string url = std::string(target.secure ? "https" : "http") + "://" + target.host + ":" +
                      std::to_string(target.port) + target.object;
    CURLcode set = curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (set == CURLE_OK)
        set = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, target.secure ? "https" : "http");
    if (set != CURLE_OK)
        ThrowLastErrorAsHTTPSException(kStepConnect, set, nullptr);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);

    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    if (target.secure) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        std::string bundle = qelwin::TrustBundlePath();
        if (!bundle.empty() && curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str()) != CURLE_OK)
            ThrowLastErrorAsHTTPSException(kStepOpenRequest, CURLE_SSL_CACERT_BADFILE, nullptr);
    }
    set = curl_easy_setopt(curl, CURLOPT_POST, 1L);
    if (set == CURLE_OK)
        set = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
    if (set == CURLE_OK)
        set = curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data());
    if (set != CURLE_OK)
        ThrowLastErrorAsHTTPSException(kStepOpenRequest, set, nullptr);

    curl_slist* headers = nullptr;
    for (const char* line : {"Content-Type:text/plain", "Expect:"}) { // Expect: the body goes out at once
        curl_slist* grown = curl_slist_append(headers, line);
        if (!grown) {
            curl_slist_free_all(headers);
            ThrowLastErrorAsHTTPSException(kStepHeader, CURLE_OUT_OF_MEMORY, nullptr);
        }
        headers = grown;
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headerList(headers);
    if (curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get()) != CURLE_OK)
        ThrowLastErrorAsHTTPSException(kStepHeader, CURLE_UNKNOWN_OPTION, nullptr);

    Transfer transfer;
    transfer.buffer = &buffer;
    transfer.progress = &progress;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    transfer.answerBytes = limits.answerBytes;
    transfer.stallMs = limits.stallMs;
    transfer.exchangeMs = limits.exchangeMs;
    transfer.started = qelwin::TickCount64();
    transfer.lastActivity = transfer.started;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTick);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    CURLcode result = curl_easy_perform(curl);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    if (result == CURLE_OK)
        return;
    if (transfer.tooLong)
        ThrowLastErrorAsHTTPSException(kStepRead, CURLE_FILESIZE_EXCEEDED, "The answer is longer than allowed");
    if (transfer.pastDeadline)
        ThrowLastErrorAsHTTPSException(kStepRead, CURLE_OPERATION_TIMEDOUT, "The exchange took longer than allowed");
    if (transfer.missingLength)
        ThrowLastErrorAsHTTPSException(kStepContentLength, result, "The answer has no Content-Length");
    ThrowLastErrorAsHTTPSException(transfer.headersDone ? kStepRead : kStepSend, result, errorText);
}

void RequestPoster::parseAndValidate(ResponseValidator& validator)
{
    answer.reset(nullptr);
    xmlDocPtr parsed = nullptr;
    if (!buffer.empty() && buffer.size() <= static_cast<size_t>(INT_MAX))
        parsed = xmlReadMemory(buffer.data(), static_cast<int>(buffer.size()), "answer.xml", nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!parsed)
        throw XMLException("Server response not well-formed");
    try {
        validator.validate(parsed);
    } catch (...) {
        xmlFreeDoc(parsed);
        throw;
    }
    answer.reset(parsed);
}
