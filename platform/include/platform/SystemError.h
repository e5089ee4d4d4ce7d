// The calling thread's last system error number, as the Windows design reads
// it with GetLastError: here it lives in errno, so that C library failures
// and our own stand-ins report through the same per-thread slot.
#pragma once

#include <cstdint>

namespace qelwin {

uint32_t LastSystemError();
void SetLastSystemError(uint32_t error);

} // namespace qelwin
