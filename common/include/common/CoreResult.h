// Result codes of the card core's public operations: 0 OK, 1-99 warnings,
// 100 and above errors.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

constexpr int32_t OK = 0;
constexpr int32_t WARN_CARD_CONTAINER_NAME_CHANGED = 1;
constexpr int32_t WARN_SPE_CANCELED_BY_USER = 2;
constexpr int32_t ERR_NO_MEMORY = 100;
constexpr int32_t ERR_INVALID_PARAMETER = 101;
constexpr int32_t ERR_SCARD_FCE_FAILED = 102;
constexpr int32_t ERR_BUFFER_TOO_SMALL = 104;
constexpr int32_t ERR_WRONG_INPUT_DATA_LENGTH = 105;
constexpr int32_t ERR_OPERATION_FAILED = 106;
constexpr int32_t ERR_OPERATION_NOT_ALLOWED = 107;
constexpr int32_t ERR_PARSE_CERTIFICATE = 108;
constexpr int32_t ERR_SIGNATURE_INVALID = 109;
constexpr int32_t ERR_PIN_CACHE_EMPTY = 110;
constexpr int32_t ERR_PIN_CACHE_ACCESS_DENIED = 111;
constexpr int32_t ERR_PIN_CACHE_WRONG_PIN = 112;
constexpr int32_t ERR_READER_TYPE_UNKNOWN = 113;
constexpr int32_t ERR_CARD_TYPE_UNKNOWN = 114;
constexpr int32_t ERR_CARD_NOT_PRESENT = 115;
constexpr int32_t ERR_CARD_NOT_OPEN = 116;
constexpr int32_t ERR_CARD_DATA_INVALID = 117;
constexpr int32_t ERR_CARD_OBJECT_ID_OVERFLOW = 118;
constexpr int32_t ERR_CARD_OBJECT_NOT_FOUND = 119;
constexpr int32_t ERR_CARD_NO_MEMORY = 120;
constexpr int32_t ERR_CARD_ACCESS_DENIED = 121;
constexpr int32_t ERR_CARD_AUTH_CODE_NOT_INITIALIZED = 122;
constexpr int32_t ERR_CARD_AUTH_CODE_BLOCKED = 123;
constexpr int32_t ERR_CARD_AUTH_CODE_INVALID = 124;
constexpr int32_t ERR_CARD_CONTAINER_NAME_EXISTS = 125;
constexpr int32_t ERR_CARD_CONTAINER_NOT_EMPTY = 126;
constexpr int32_t ERR_SPE_TIMEOUT_ELAPSED = 127;

// Results without a name of their own (CoreResultName prints their number).
constexpr int32_t ERR_ESIGN_NO_FREE_SLOT = 128;
constexpr int32_t ERR_PATH_FILE_NOT_FOUND = 129;
constexpr int32_t ERR_PATH_DIR_NOT_FOUND = 130;
constexpr int32_t ERR_NOT_SUPPORTED = 131;
constexpr int32_t ERR_PIN_POLICY_VIOLATED = 133;
constexpr int32_t ERR_PIN_EXPIRED = 134;
constexpr int32_t ERR_CA_STORAGE_REFUSED = 135;

// The result's name, or its decimal digits when it has none. The text of an
// unnamed value lives in a per-thread buffer until the thread's next call.
const char* CoreResultName(int code);

// The core log level a result is logged at: 3 (Info) for OK, 2 (Warning)
// below 100, 1 (Error) from 100 on.
int CoreResultLogLevel(int code);

} // namespace Core
} // namespace Tarnel
