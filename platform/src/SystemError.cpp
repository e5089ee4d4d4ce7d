/*
 * Keeps the last system error in errno, so each thread has its own.
 */
#include "platform/SystemError.h"

#include <cerrno>

namespace qelwin {

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

void SetLastSystemError(uint32_t error) { errno = static_cast<int>(error); }

} // namespace qelwin
