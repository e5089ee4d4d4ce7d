// One POST of an XML request to the update service and its parsed,
// validated answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "upgrade/ResponseDocument.h"
#include "upgrade/TransferLimits.h"

class ResponseValidator;

// Called after each block of the answer: announced length, bytes so far.
using ProgressFunction = std::function<void(int32_t total, int32_t done)>;

class RequestPoster {
public:
    RequestPoster(const std::string& address, const std::wstring& agentName, const TransferLimits& limits = {});

    // Posts the request, then parses and validates the answer. Throws
    // HTTPSException (transport, with the failing step; an answer longer
    // than the limit or an exchange past its time is a failed read) or
    // XMLException. What the progress function throws comes out unchanged.
    void post(const std::string& request, ResponseValidator& validator, const ProgressFunction& progress);

    const ResponseDocument& document() const { return answer; }

private:
    void exchange(const std::string& request, const ProgressFunction& progress);
    void parseAndValidate(ResponseValidator& validator);

    std::string address;
    std::wstring agentName;
    TransferLimits limits;
    std::string buffer;
    ResponseDocument answer;
};
