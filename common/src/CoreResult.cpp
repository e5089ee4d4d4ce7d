/*
 * Turns the core's result codes into what a log line needs: a name, or the number itself for a
 * code without one, and a level. Both functions work from the code alone and accept any int.
 */
#include "common/CoreResult.h"

#include <cstdio>

namespace Tarnel {
namespace Core {

// The caller never frees the result. Names are literals that last for the whole run, but the text
// of an unlisted code lasts only until the same thread asks for another unlisted one, so two such
// results in one log call would both show the later number.
const char* CoreResultName(int code)
{
    switch (code) {
    case OK: return "OK";
    case WARN_CARD_CONTAINER_NAME_CHANGED: return "WARN_CARD_CONTAINER_NAME_CHANGED";
    case WARN_SPE_CANCELED_BY_USER: return "WARN_SPE_CANCELED_BY_USER";
    case ERR_NO_MEMORY: return "ERR_NO_MEMORY";
    case ERR_INVALID_PARAMETER: return "ERR_INVALID_PARAMETER";
    case ERR_SCARD_FCE_FAILED: return "ERR_SCARD_FCE_FAILED";
    case ERR_BUFFER_TOO_SMALL: return "ERR_BUFFER_TOO_SMALL";
    case ERR_WRONG_INPUT_DATA_LENGTH: return "ERR_WRONG_INPUT_DATA_LENGTH";
    case ERR_OPERATION_FAILED: return "ERR_OPERATION_FAILED";
    case ERR_OPERATION_NOT_ALLOWED: return "ERR_OPERATION_NOT_ALLOWED";
    case ERR_PARSE_CERTIFICATE: return "ERR_PARSE_CERTIFICATE";
    case ERR_SIGNATURE_INVALID: return "ERR_SIGNATURE_INVALID";
    case ERR_PIN_CACHE_EMPTY: return "ERR_PIN_CACHE_EMPTY";
    case ERR_PIN_CACHE_ACCESS_DENIED: return "ERR_PIN_CACHE_ACCESS_DENIED";
    case ERR_PIN_CACHE_WRONG_PIN: return "ERR_PIN_CACHE_WRONG_PIN";
    case ERR_READER_TYPE_UNKNOWN: return "ERR_READER_TYPE_UNKNOWN";
    case ERR_CARD_TYPE_UNKNOWN: return "ERR_CARD_TYPE_UNKNOWN";
    case ERR_CARD_NOT_PRESENT: return "ERR_CARD_NOT_PRESENT";
    case ERR_CARD_NOT_OPEN: return "ERR_CARD_NOT_OPEN";
    case ERR_CARD_DATA_INVALID: return "ERR_CARD_DATA_INVALID";
    case ERR_CARD_OBJECT_ID_OVERFLOW: return "ERR_CARD_OBJECT_ID_OVERFLOW";
    case ERR_CARD_OBJECT_NOT_FOUND: return "ERR_CARD_OBJECT_NOT_FOUND";
    case ERR_CARD_NO_MEMORY: return "ERR_CARD_NO_MEMORY";
    case ERR_CARD_ACCESS_DENIED: return "ERR_CARD_ACCESS_DENIED";
    case ERR_CARD_AUTH_CODE_NOT_INITIALIZED: return "ERR_CARD_AUTH_CODE_NOT_INITIALIZED";
    case ERR_CARD_AUTH_CODE_BLOCKED: return "ERR_CARD_AUTH_CODE_BLOCKED";
    case ERR_CARD_AUTH_CODE_INVALID: return "ERR_CARD_AUTH_CODE_INVALID";
    case ERR_CARD_CONTAINER_NAME_EXISTS: return "ERR_CARD_CONTAINER_NAME_EXISTS";
    case ERR_CARD_CONTAINER_NOT_EMPTY: return "ERR_CARD_CONTAINER_NOT_EMPTY";
    case ERR_SPE_TIMEOUT_ELAPSED: return "ERR_SPE_TIMEOUT_ELAPSED";
    default: break;
    }
    // One buffer per thread keeps threads from overwriting each other's number. The longest int,
    // -2147483648, takes 12 bytes with its NUL.
    thread_local char digits[16];
    std::snprintf(digits, sizeof digits, "%d", code);
    return digits;
}

int CoreResultLogLevel(int code)
{
    // OK is tested first because the range test below would otherwise decide its level.
    if (code == OK)
        return 3;
    // Other codes split at 100: 99 gives 2 and 100 gives 1. Negative codes also give 2.
    return code < 100 ? 2 : 1;
}

} // namespace Core
} // namespace Tarnel
