// How the OCSP library fails: the error line on the logger, then the
// OcspException with the code's message.
#pragma once

#include <common/Logger.h>

#include <string>

namespace QelOcsp2Lib {

std::wstring OcspMessage(int code);

// Throws the OcspException of the code with `text` as its detail.
[[noreturn]] void ThrowOcspException(int code, const std::wstring& text);

// Writes `line` when the error level is on, then throws.
[[noreturn]] void FailOcsp(const QelCrypt2Lib::Logger& logger, const char* line, int code,
                           const wchar_t* detail = L"");
// The same with OpenSSL's error queue appended to the line.
[[noreturn]] void FailOcspWithOpenSsl(const QelCrypt2Lib::Logger& logger, const char* line, int code,
                                      const wchar_t* detail = L"");

} // namespace QelOcsp2Lib
