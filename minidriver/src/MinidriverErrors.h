// Raising minidriver errors (one error line each), the card core's results
// as minidriver errors, and the result an entry returns for a caught error.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "MinidriverException.h"

namespace Tarnel {
namespace Core {
class ReaderCardPair;
}
} // namespace Tarnel

namespace TarnelMinidriver {

[[noreturn]] void ThrowMinidriverError(int32_t cause, uint32_t result, const std::wstring& message);
[[noreturn]] void ThrowMinidriverError(int32_t cause, uint32_t result);
[[noreturn]] void ThrowMinidriverError(int32_t cause, uint32_t result, const char* text);
[[noreturn]] void ThrowMinidriverError(int32_t cause, uint32_t result, const char* text, long long number);
[[noreturn]] void ThrowMinidriverError(int32_t cause, uint32_t result, const char* prefix, long long number,
                                       const char* middle, const char* suffix);
[[noreturn]] void ThrowMinidriverError(int32_t cause, uint32_t result, const char* prefix, const char* suffix);

// The usual refusal: cause 108 with an SCARD (or Win32) code.
[[noreturn]] void ThrowScardError(int32_t result, const char* text = "");

// Nothing for 0; otherwise raises the error of the core-result table. 102
// takes the PC/SC result that `pair` recorded (SCARD_E_UNEXPECTED without a pair).
void RaiseCoreResult(int32_t coreResult, Tarnel::Core::ReaderCardPair* pair, const char* context);
void RaiseCoreResult(int32_t coreResult, const char* context);

// The SCARD result of a core result (cause 108 rows of the table; 134 gives
// SCARD_W_CHV_BLOCKED).
uint32_t ScardResultOfCoreResult(int32_t coreResult, Tarnel::Core::ReaderCardPair* pair);

// The result an entry returns for a caught minidriver error.
uint32_t MinidriverResultFromError(const MinidriverException& error);

// The boundary of every entry: the result of the exception in flight, with
// its error lines.
uint32_t ResultOfCurrentException();

} // namespace TarnelMinidriver
