// Further Windows system error codes, with their Windows values, that the
// card command layer returns.
#pragma once

#include <cstdint>

namespace qelwin {

constexpr int32_t ERROR_BAD_FORMAT = 11;
constexpr int32_t ERROR_BAD_COMMAND = 22;
constexpr int32_t ERROR_NOT_FOUND = 1168;

} // namespace qelwin
