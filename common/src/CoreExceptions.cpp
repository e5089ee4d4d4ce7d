/*
 * Exceptions of the card core: one with an error number and a fixed English text for it, and two
 * built on std::runtime_error that carry a result or error code and make sure what() returns a
 * non-empty text.
 */
#include "common/CoreExceptions.h"

#include <cstdio>

namespace Tarnel {
namespace Core {

TarnelCoreException::TarnelCoreException(int32_t errorNumber, const wchar_t* message)
    : QelException(errorNumber, message)
{
}

std::wstring TarnelCoreException::GetErrorDescription() const
{
    switch (errorNumber_) {
    case InvalidParameter: return L"Invalid parameter value.";
    case InvalidApdu: return L"Invalid APDU value.";
    case InvalidKey: return L"Invalid key value.";
    case InternalError: return L"Internal error.";
    case InvalidState: return L"A method call is invalid for the object's current state.";
    case InvalidFormat: return L"Invalid format.";
    case SecureMessagingError: return L"Error while performing Secure Messaging.";
    case AuthenticationFailed: return L"Smart card authentication failed.";
    case CryptFailed: return L"Encryption or decryption failed.";
    case NotSupported: return L"Not supported.";
    default: return L"Unknown error.";
    }
}

// A new object of the same type, which the caller must delete.
qelstd::QelException* TarnelCoreException::Clone() const { return new TarnelCoreException(*this); }

// Throws a copy by its own type, so handlers for TarnelCoreException still match when the call
// comes through a base pointer.
void TarnelCoreException::ReThrow() const { throw TarnelCoreException(*this); }

WscError::WscError(const char* message, int32_t result)
    : std::runtime_error(message ? message : ""), result_(result)
{
}

const char* WscError::what() const noexcept
{
    const char* message = std::runtime_error::what();
    return (message && *message) ? message : "Unknown exception";
}

ScardErr::ScardErr(int32_t errorCode, const char* functionName)
    : std::runtime_error("ScardFunction failed"), errorCode_(errorCode)
{
    // The cast through uint32_t stops sign extension where long has 64 bits: -2146435062 prints as
    // 2148532234, not 18446744071563116554. A long function name is cut to fit text_.
    std::snprintf(text_, sizeof text_, "SCard function failed with error %lu. Func name: %s",
                  static_cast<unsigned long>(static_cast<uint32_t>(errorCode)),
                  functionName ? functionName : "<unknown>");
}

const char* ScardErr::what() const noexcept
{
    if (text_[0])
        return text_;
    const char* message = std::runtime_error::what();
    return (message && *message) ? message : "Unknown exception";
}

} // namespace Core
} // namespace Tarnel
