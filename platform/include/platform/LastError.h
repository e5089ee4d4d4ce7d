// The calling thread's last Windows error (GetLastError / SetLastError),
// the Windows code of a C library errno, and the system's text of a code.
#pragma once

#include <cstdint>
#include <string>

namespace qelwin {

uint32_t GetLastError();
void SetLastError(uint32_t code);
// SetLastError(code), then FALSE: the end of a failing call.
inline int FailWithLastError(uint32_t code)
{
    SetLastError(code);
    return 0;
}
// The same code as the signed number the libraries' exceptions carry.
inline int LastErrorNumber() { return static_cast<int>(GetLastError()); }

// The Windows code that matches an errno value (ENOENT 2, EACCES 5, ...);
// 0 gives ERROR_SUCCESS, an errno without a closer match ERROR_GEN_FAILURE.
uint32_t WinErrorFromErrno(int errnoValue);
// SetLastError(WinErrorFromErrno(errnoValue)); returns the code.
uint32_t SetLastErrorFromErrno(int errnoValue);

// The English system text of a code (FormatMessage of the system table),
// without a trailing line break; empty when the code has no known text.
std::string ErrorText(uint32_t code);

} // namespace qelwin
