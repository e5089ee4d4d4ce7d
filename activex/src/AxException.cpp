#include "activex/AxException.h"

#include "activex/AxBase64.h"

namespace qelax {

const char* AxErrorDescription(int32_t code) {
    switch (code) {
    case AX_NO_ERROR:
        return "No error.";
    case AX_HOST_PATH:
        return "Unable to get Host path.";
    case AX_LOG_PATH:
        return "Error when getting log path.";
    case AX_PIPE:
        return "Error when creating pipe.";
    case AX_MUTEX:
        return "Error when working with mutex.";
    case AX_INTEGRITY:
        return "Wrong IE integrity level or Protected Mode.";
    case AX_HOST_IO:
        return "Error when reading or writing message from or to the Host.";
    case AX_DIRECTIVE:
        return "Wrong format of Directive message.";
    case AX_COOKIE:
        return "Error retrieving cookie.";
    case AX_PARSE:
        return "Error parsing message.";
    default:
        return "Unspecified error";
    }
}

AxException::AxException(int32_t code, std::string message)
    : code_(code), message_(std::move(message)), description_(AxErrorDescription(code)) {}

std::string AxException::ErrorText() const {
    std::string text = "Description: " + description_ + "   ";
    if (!message_.empty())
        text += "Message: " + message_;
    return text;
}

std::string ErrorMessageForPage(int32_t code, const std::string& reportText) {
    return "{\"type\":\"error\",\"number\":" + std::to_string(code) + ",\"content\":\"" + AxBase64Encode(reportText) +
           "\"}";
}

} // namespace qelax
