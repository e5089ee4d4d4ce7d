// A JSON request through the library's C interface, as a host sends it: the
// result, the parsed reply and the last-error text.
#pragma once

#include "pki2/QelPKI2.h"

#include <json/json.h>

#include <sstream>
#include <string>

namespace PKI2Test {

struct JsonAnswer {
    int result = -1;
    Json::Value reply;
    std::string error;
};

inline JsonAnswer ProcessRequest(const std::string& method, const Json::Value& in)
{
    Json::Value request;
    request["Method"] = method;
    request["IN"] = in;
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), request);
    char* reply = nullptr;
    JsonAnswer answer;
    answer.result = QelPKI2_ProcessJSON(text.c_str(), &reply);
    if (reply != nullptr) {
        std::istringstream(reply) >> answer.reply;
        QelPKI2_Free(reply);
    }
    char* error = nullptr;
    QelPKI2_GetError(&error);
    if (error != nullptr) {
        answer.error = error;
        QelPKI2_Free(error);
    }
    return answer;
}

} // namespace PKI2Test
