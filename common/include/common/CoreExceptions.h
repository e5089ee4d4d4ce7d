// Exceptions of the card core's APDU, secure-messaging, data-object and
// PC/SC layers. Public operations catch them and return result codes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/QelException.h"

namespace Tarnel {
namespace Core {

// Its error numbers are their own number space, unrelated to result codes.
class TarnelCoreException : public qelstd::QelException {
public:
    static constexpr int32_t InvalidParameter = 100;
    static constexpr int32_t InvalidApdu = 101;
    static constexpr int32_t InvalidKey = 102;
    static constexpr int32_t InternalError = 103;
    static constexpr int32_t InvalidState = 104;
    static constexpr int32_t InvalidFormat = 105;
    static constexpr int32_t SecureMessagingError = 106;
    static constexpr int32_t AuthenticationFailed = 107;
    static constexpr int32_t CryptFailed = 109;
    static constexpr int32_t NotSupported = 110;

    TarnelCoreException(int32_t errorNumber, const wchar_t* message = nullptr);
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
};

// A failed card command: the message and the APDU layer's result (a PC/SC
// code, or 22 for an unexpected status word).
class WscError : public std::runtime_error {
public:
    WscError(const char* message, int32_t result);
    const char* what() const noexcept override;
    int32_t Result() const { return result_; }

private:
    int32_t result_;
};

// A PC/SC function failed.
class ScardErr : public std::runtime_error {
public:
    explicit ScardErr(int32_t errorCode, const char* functionName = nullptr);
    const char* what() const noexcept override;
    int32_t ErrorCode() const { return errorCode_; }

private:
    int32_t errorCode_;
    char text_[128];
};

namespace SCardUtils {
// Marker: a PC/SC attribute query failed.
struct ScardFail {};
} // namespace SCardUtils

} // namespace Core
} // namespace Tarnel
