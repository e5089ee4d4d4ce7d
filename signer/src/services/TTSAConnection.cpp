/*
 * Builds the message for a finished time-stamp transfer from the address, the result code, details
 * for HTTP and content-type failures, and the system's last error.
 */
#include "signer/services/TTSAConnection.h"

#include "signer/TResource.h"
#include "signer/TUtil.h"

#include "common/LoggedUrl.h"

namespace {
constexpr int kWrongContentTypeError = 752;
}

std::string TTSAConnection::GetErrorText(int result) const {
    // The text is logged and shown: the address without its credentials.
    std::string text = qelstd::LoggedUrl(url_);
    if (result != kOk)
        text += ", status: " + std::to_string(result);
    if (result == kOk) {
        text += "OK";
    } else if (result == kHttpError) {
        text += "\r\nHTTP status: " + std::to_string(HttpStatus());
    } else if (result == kWrongContentType) {
        std::string wrongType;
        TResource::GetInstance()->FormatErrorTextWith(wrongType, kWrongContentTypeError, std::string());
        text += "\r\n" + wrongType;
    }
    // The last error belongs to the calling thread and is added whatever the result, so call this
    // soon after the transfer, on the same thread.
    const std::string systemError = TUtil::GetLastErrorText();
    if (!systemError.empty())
        text += "\r\n" + systemError;
    return text;
}
