// The bridge's one failure type: a bridge error code with the detail where
// it was raised, and the error message the page receives for it.
#pragma once

#include <cstdint>
#include <string>

namespace qelax {

enum AxErrorCode : int32_t {
    AX_NO_ERROR = 0,
    AX_HOST_PATH = 11001,
    AX_LOG_PATH = 11002,
    AX_PIPE = 11003,
    AX_MUTEX = 11004,
    AX_INTEGRITY = 11005,
    AX_HOST_IO = 11006,
    AX_DIRECTIVE = 11007,
    AX_COOKIE = 11008,
    AX_PARSE = 11009,
    AX_UNSPECIFIED = 11010,
};

// The table text of a code ("Unspecified error" for any code without one).
const char* AxErrorDescription(int32_t code);

class AxException {
public:
    AxException(int32_t code, std::string message);

    int32_t Code() const { return code_; }
    const std::string& Message() const { return message_; }
    const std::string& Description() const { return description_; }
    // "Description: <description>   " and, with a message, "Message: <message>".
    std::string ErrorText() const;

private:
    int32_t code_;
    std::string message_;
    std::string description_;
};

// {"type":"error","number":<code>,"content":"<Base64 of the report text>"}.
std::string ErrorMessageForPage(int32_t code, const std::string& reportText);

} // namespace qelax
