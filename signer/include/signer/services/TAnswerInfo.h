// The summary of one answer of the authority's services.
#pragma once

#include <cstdint>
#include <string>

struct TAnswerInfo {
    std::string productName;
    std::string type;
    std::string subtype;
    int32_t statusOk = 0;
    int32_t errorCode = 0;
    std::string errorMessage;

    void Clear() { *this = TAnswerInfo(); }
    // "<code>: <message>", as the log lines show a server's error.
    std::string Text() const { return std::to_string(errorCode) + ": " + errorMessage; }
};
