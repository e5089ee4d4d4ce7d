/*
 * Turns failures into MinidriverException objects and those objects back into the 32-bit codes
 * that an entry returns. The ThrowMinidriverError overloads build a wide message and end in the
 * one taking std::wstring, which logs and throws. RaiseCoreResult feeds core results into that
 * path after mapping them to SCARD codes. At the other end, ResultOfCurrentException runs inside a
 * catch block and converts whatever is in flight, so no exception has to cross the C interface.
 */
#include "MinidriverErrors.h"

#include <cstdio>

#include "common/CoreResult.h"
#include "common/QelLog.h"
#include "core/ReaderCardPair.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

// Widens byte by byte without decoding UTF-8, so a two-byte character becomes two wide ones; null
// gives an empty string.
std::wstring Widen(const char* text)
{
    std::wstring wide;
    // The step through unsigned char keeps bytes from 0x80 up positive: with a signed char, 0xE9
    // would otherwise widen to a negative value instead of 0xE9.
    for (const char* p = text ? text : ""; *p != '\0'; ++p)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return wide;
}

// SCARD codes have the top bit set and are negative as int32_t. The cast keeps the bits, so
// SCARD_E_UNEXPECTED comes out as 0x8010001F.
uint32_t U(int32_t code)
{
    return static_cast<uint32_t>(code);
}

} // namespace

// The other overloads reach this one, so the log line and the throw stay in one place and an error
// is logged once when raised.
void ThrowMinidriverError(int32_t cause, uint32_t result, const std::wstring& message)
{
    QelLog::LogError() << "Throwing exception. Cause: " << cause << ", errnum: " << result
                       << ", message: " << qelwin::WideToUtf8Lossy(message);
    throw MinidriverException(cause, result, message);
}

void ThrowMinidriverError(int32_t cause, uint32_t result)
{
    ThrowMinidriverError(cause, result, std::wstring());
}

void ThrowMinidriverError(int32_t cause, uint32_t result, const char* text)
{
    ThrowMinidriverError(cause, result, Widen(text));
}

void ThrowMinidriverError(int32_t cause, uint32_t result, const char* text, long long number)
{
    ThrowMinidriverError(cause, result, Widen(text) + std::to_wstring(number));
}

// The pieces are joined without separators, so callers put spaces and punctuation into prefix and
// middle themselves.
void ThrowMinidriverError(int32_t cause, uint32_t result, const char* prefix, long long number, const char* middle,
                          const char* suffix)
{
    ThrowMinidriverError(cause, result, Widen(prefix) + std::to_wstring(number) + Widen(middle) + Widen(suffix));
}

void ThrowMinidriverError(int32_t cause, uint32_t result, const char* prefix, const char* suffix)
{
    ThrowMinidriverError(cause, result, Widen(prefix) + Widen(suffix));
}

void ThrowScardError(int32_t result, const char* text)
{
    ThrowMinidriverError(MinidriverException::CauseScard, U(result), text);
}

// Several core results share one SCARD code, so the mapping can't be reversed. OK has no case and
// would give SCARD_E_UNEXPECTED; RaiseCoreResult filters it out first.
uint32_t ScardResultOfCoreResult(int32_t coreResult, Tarnel::Core::ReaderCardPair* pair)
{
    using namespace Tarnel::Core;
    switch (coreResult) {
    case WARN_SPE_CANCELED_BY_USER:
        return U(qelwin::SCARD_W_CANCELLED_BY_USER);
    case ERR_NO_MEMORY:
        return U(qelwin::SCARD_E_NO_MEMORY);
    case ERR_INVALID_PARAMETER:
    case ERR_PIN_POLICY_VIOLATED:
        return U(qelwin::SCARD_E_INVALID_PARAMETER);
    case ERR_SCARD_FCE_FAILED:
        // The recorded value is passed on as it is. Should it be 0, MinidriverResultFromError
        // later replaces it with SCARD_E_UNEXPECTED, so the raised error can't be returned as
        // success.
        return pair != nullptr ? pair->GetLastError() : U(qelwin::SCARD_E_UNEXPECTED);
    case ERR_BUFFER_TOO_SMALL:
        return U(qelwin::SCARD_E_INSUFFICIENT_BUFFER);
    case ERR_WRONG_INPUT_DATA_LENGTH:
    case ERR_PARSE_CERTIFICATE:
        return U(qelwin::SCARD_E_INVALID_VALUE);
    case ERR_OPERATION_NOT_ALLOWED:
    case ERR_CARD_ACCESS_DENIED:
        return U(qelwin::SCARD_E_NO_ACCESS);
    case ERR_READER_TYPE_UNKNOWN:
        return U(qelwin::SCARD_E_READER_UNSUPPORTED);
    case ERR_CARD_TYPE_UNKNOWN:
        return U(qelwin::SCARD_E_CARD_UNSUPPORTED);
    case ERR_CARD_NOT_PRESENT:
        return U(qelwin::SCARD_E_NO_SMARTCARD);
    case ERR_CARD_DATA_INVALID:
    case ERR_CARD_OBJECT_ID_OVERFLOW:
        return U(qelwin::SCARD_F_INTERNAL_ERROR);
    case ERR_CARD_NO_MEMORY:
        return U(qelwin::SCARD_E_WRITE_TOO_MANY);
    case ERR_CARD_AUTH_CODE_NOT_INITIALIZED:
        return U(qelwin::SCARD_E_INVALID_CHV);
    case ERR_CARD_AUTH_CODE_BLOCKED:
    case ERR_PIN_EXPIRED:
        return U(qelwin::SCARD_W_CHV_BLOCKED);
    case ERR_CARD_AUTH_CODE_INVALID:
        return U(qelwin::SCARD_W_WRONG_CHV);
    case ERR_SPE_TIMEOUT_ELAPSED:
        return U(qelwin::SCARD_E_TIMEOUT);
    default:
        return U(qelwin::SCARD_E_UNEXPECTED);
    }
}

// Returns only for OK; warnings such as WARN_SPE_CANCELED_BY_USER raise too. With core result 102
// and context "Verify" the message reads "TarnelCore returned error 102, message: Verify".
void RaiseCoreResult(int32_t coreResult, Tarnel::Core::ReaderCardPair* pair, const char* context)
{
    if (coreResult == Tarnel::Core::OK)
        return;
    const uint32_t result = ScardResultOfCoreResult(coreResult, pair);
    // An expired PIN maps to the same SCARD code as a blocked one, so its separate cause is what
    // lets a catcher tell them apart. The call doesn't return, hence no else.
    if (coreResult == Tarnel::Core::ERR_PIN_EXPIRED)
        ThrowMinidriverError(MinidriverException::CausePinExpired, result, "PIN expired. Mesage: ", context);
    ThrowMinidriverError(MinidriverException::CauseScard, result, "TarnelCore returned error ", coreResult,
                         ", message: ", context);
}

void RaiseCoreResult(int32_t coreResult, const char* context)
{
    RaiseCoreResult(coreResult, nullptr, context);
}

// For most causes the code comes from the cause alone and the result stored in the exception is
// ignored. Just CauseScard and CausePinExpired hand the stored result through.
uint32_t MinidriverResultFromError(const MinidriverException& error)
{
    switch (error.GetErrorNumber()) {
    case MinidriverException::CauseUnspecified:
    case MinidriverException::CauseInternal:
        return U(qelwin::SCARD_F_INTERNAL_ERROR);
    case MinidriverException::CauseInvalidParameter:
        return U(qelwin::SCARD_E_INVALID_PARAMETER);
    case MinidriverException::CauseOutOfBounds:
        return U(qelwin::SCARD_E_INSUFFICIENT_BUFFER);
    case MinidriverException::CauseOutOfMemory:
        return U(qelwin::SCARD_E_NO_MEMORY);
    case MinidriverException::CauseBase64Encoding:
    case MinidriverException::CauseBase64Decoding:
    case MinidriverException::CauseInvalidPath:
        return U(qelwin::SCARD_E_INVALID_VALUE);
    case MinidriverException::CauseScard:
        // Zero means success to the caller of an entry, so it must not be returned for an
        // exception.
        if (error.GetResult() == 0) {
            QelLog::LogError() << "Exception thrown without an error code";
            return U(qelwin::SCARD_E_UNEXPECTED);
        }
        return error.GetResult();
    case MinidriverException::CausePinExpired:
        return error.GetResult();
    default:
        return U(qelwin::SCARD_E_UNEXPECTED);
    }
}

// Call this only from within a catch block: the bare throw needs a current exception, and without
// one it ends the process through std::terminate.
uint32_t ResultOfCurrentException()
{
    // Stays in force for exceptions of other types, so a std::bad_alloc is reported as
    // SCARD_E_UNEXPECTED, not as SCARD_E_NO_MEMORY.
    uint32_t result = U(qelwin::SCARD_E_UNEXPECTED);
    try {
        throw;
    } catch (const MinidriverException& error) {
        result = MinidriverResultFromError(error);
        // A 32-bit value needs at most 8 hex digits and the terminator, so 16 bytes suffice.
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%x", result);
        QelLog::LogError() << "Result of function is 0x" << hex;
    } catch (const std::exception& error) {
        QelLog::LogError() << "Caught an std::exception: " << error.what();
    } catch (...) {
        QelLog::LogError() << "Caught a different exception!";
    }
    return result;
}

} // namespace TarnelMinidriver
