#include <new>

#include "certmgr/Exceptions.h"
#include "platform/TextConv.h"

namespace QelCertMgrc {
namespace Exceptions {

CK_RV CheckRV(CK_RV rv, bool userPIN)
{
    switch (rv) {
    case CKR_HOST_MEMORY:
        throw std::bad_alloc();
    case CKR_SLOT_ID_INVALID:
    case CKR_ARGUMENTS_BAD:
    case CKR_ATTRIBUTE_READ_ONLY:
    case CKR_ATTRIBUTE_TYPE_INVALID:
    case CKR_ATTRIBUTE_VALUE_INVALID:
    case CKR_MECHANISM_INVALID:
    case CKR_MECHANISM_PARAM_INVALID:
    case CKR_OBJECT_HANDLE_INVALID:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE:
    case CKR_SESSION_HANDLE_INVALID:
    case CKR_TEMPLATE_INCOMPLETE:
    case CKR_TEMPLATE_INCONSISTENT:
    case CKR_USER_TYPE_INVALID:
    case CKR_DOMAIN_PARAMS_INVALID:
        throw InvalidArgument(0, std::wstring(), rv);
    case CKR_GENERAL_ERROR:
    case CKR_FUNCTION_FAILED:
    case CKR_DEVICE_ERROR:
    case CKR_DEVICE_REMOVED:
    case CKR_TOKEN_NOT_PRESENT:
        throw CardError(0, std::wstring(), rv);
    case CKR_DEVICE_MEMORY:
        throw CardOutOfMemory();
    case CKR_FUNCTION_CANCELED:
        throw UserCancelled();
    case CKR_PIN_INCORRECT:
    case CKR_PIN_LOCKED:
        throw NotAuthorized(0, std::wstring(), rv, userPIN ? 0 : 1);
    case CKR_OPERATION_NOT_INITIALIZED:
    case CKR_SESSION_CLOSED:
    case CKR_SESSION_COUNT:
    case CKR_SESSION_READ_ONLY_EXISTS:
    case CKR_TOKEN_WRITE_PROTECTED:
    case CKR_USER_ALREADY_LOGGED_IN:
    case CKR_USER_NOT_LOGGED_IN:
    case CKR_USER_PIN_NOT_INITIALIZED:
    case CKR_USER_ANOTHER_ALREADY_LOGGED_IN:
    case CKR_USER_TOO_MANY_TYPES:
    case CKR_CRYPTOKI_NOT_INITIALIZED:
        throw InvalidCardOperation(0, std::wstring(), rv);
    case CKR_SESSION_PARALLEL_NOT_SUPPORTED:
    case CKR_SESSION_READ_WRITE_SO_EXISTS:
        throw InternalError();
    case CKR_TOKEN_NOT_RECOGNIZED:
        throw CardNotRecognized();
    default:
        return rv;
    }
}

void ThrowUnhandled(int32_t code, const char* function)
{
    std::wstring message = L"Unhandled return value of ";
    message += qelwin::Utf8ToWideLossy(function);
    throw InternalError(code, message);
}

void CheckResult(CK_RV rv, bool userPIN, const char* function)
{
    CK_RV unhandled = CheckRV(rv, userPIN);
    if (unhandled != CKR_OK)
        ThrowUnhandled(static_cast<int32_t>(unhandled), function);
}

} // namespace Exceptions
} // namespace QelCertMgrc
