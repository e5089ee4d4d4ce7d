// Windows error codes, with their Windows values, of the registry, the
// certificate stores and the file calls beneath them.
#pragma once

#include <cstdint>

#include "platform/WinError.h"

namespace qelwin {

constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
constexpr int32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr int32_t ERROR_WRITE_PROTECT = 19;
constexpr int32_t ERROR_WRITE_FAULT = 29;
constexpr int32_t ERROR_READ_FAULT = 30;
constexpr int32_t ERROR_GEN_FAILURE = 31;
constexpr int32_t ERROR_SHARING_VIOLATION = 32;
constexpr int32_t ERROR_FILE_EXISTS = 80;
constexpr int32_t ERROR_DISK_FULL = 112;
constexpr int32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr int32_t ERROR_BAD_PATHNAME = 161;
constexpr int32_t ERROR_ALREADY_EXISTS = 183;
constexpr int32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr int32_t ERROR_BADDB = 1009;
constexpr int32_t ERROR_BADKEY = 1010;
constexpr int32_t ERROR_CANTOPEN = 1011;
constexpr int32_t ERROR_CANTREAD = 1012;
constexpr int32_t ERROR_CANTWRITE = 1013;
constexpr int32_t ERROR_KEY_DELETED = 1018;
constexpr int32_t ERROR_NO_UNICODE_TRANSLATION = 1113;

// CryptoAPI results, kept as their 32-bit patterns.
constexpr int32_t CRYPT_E_NOT_FOUND = hr(0x80092004);
constexpr int32_t CRYPT_E_EXISTS = hr(0x80092005);
constexpr int32_t CRYPT_E_ASN1_BADTAG = hr(0x8009310B);

} // namespace qelwin
