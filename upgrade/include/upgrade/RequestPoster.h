// One POST of an XML request to the update service and its parsed,
// validated answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "upgrade/ResponseDocument.h"

class ResponseValidator;

// Called after each block of the answer: announced length, bytes so far.
using ProgressFunction = std::function<void(int32_t total, int32_t done)>;

class RequestPoster {
public:
    // Waiting limits of one exchange, in milliseconds: for the connection,
    // and for an exchange in which no byte moves.
    struct TimeOuts {
        long connectMs = 60000;
        long stallMs = 30000;
    };

    RequestPoster(const std::string& address, const std::wstring& agentName);
    RequestPoster(const std::string& address, const std::wstring& agentName, TimeOuts timeOuts);

    // Posts the request, then parses and validates the answer. Throws
    // HTTPSException (transport, with the failing step) or XMLException.
    void post(const std::string& request, ResponseValidator& validator, const ProgressFunction& progress);

    const ResponseDocument& document() const { return answer; }

private:
    void exchange(const std::string& request, const ProgressFunction& progress);
    void parseAndValidate(ResponseValidator& validator);

    std::string address;
    std::wstring agentName;
    TimeOuts timeOuts;
    std::string buffer;
    ResponseDocument answer;
};
