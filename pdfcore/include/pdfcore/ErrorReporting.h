// How the engine's public operations end a failure: logged on the caller's
// channel and thrown as PDFCoreException (a PDFException passes unchanged).
#pragma once

#include <cstdint>
#include <string>

namespace QelPDFCoreLib {

class LogChannel;

// Logs "Error %d | Additional information: %ls" at error level when enabled
// and throws PDFCoreException(code, "PDFCore error").
[[noreturn]] void ThrowCoreError(const LogChannel& channel, int32_t code, const std::wstring& information);

// Only inside a handler: logs and rethrows the exception being handled, or
// turns it into a PDFCoreException (6 for standard exceptions, code otherwise).
[[noreturn]] void RethrowAsCoreError(const LogChannel& channel, int32_t code, const std::wstring& information);

} // namespace QelPDFCoreLib
