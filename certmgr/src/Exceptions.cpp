#include "certmgr/Exceptions.h"

#include "platform/TextConv.h"

namespace QelCertMgrc {
namespace Exceptions {

CardError::CardError(int32_t code, const std::wstring& message, CK_RV resultCode, int32_t secondCode)
    : ExceptionImpl(code, message.c_str()), resultCode_(resultCode), secondCode_(secondCode)
{
}

std::wstring CardError::ResultText(CK_RV resultCode)
{
    switch (resultCode) {
    case CKR_GENERAL_ERROR:
        return L"General error";
    case CKR_FUNCTION_FAILED:
        return L"Function failed for unknown reasons";
    case CKR_DEVICE_ERROR:
        return L"Device error";
    case CKR_DEVICE_MEMORY:
        return L"Card out of memory";
    case CKR_DEVICE_REMOVED:
        return L"Card removed";
    case CKR_TOKEN_NOT_PRESENT:
        return L"No card in reader";
    default:
        return L"Unknown error code";
    }
}

std::wstring CardError::GetErrorDescription() const { return L"Cryptoki error: " + ResultText(resultCode_); }

InvalidArgument::InvalidArgument(int32_t code, const std::wstring& message, CK_RV resultCode,
                                 const std::wstring& parameterName)
    : ExceptionImpl(code, message, resultCode), parameterName_(parameterName)
{
}

std::wstring InvalidArgument::GetErrorDescription() const
{
    return L"INvalid argument to parameter " + parameterName_;
}

std::wstring InvalidCardOperation::GetErrorDescription() const
{
    return L"Operation invalid for current state of object";
}

NotAuthorized::NotAuthorized(int32_t code, const std::wstring& message, CK_RV resultCode, int32_t pinKind)
    : ExceptionImpl(code, message, resultCode), pinKind_(pinKind)
{
}

std::wstring NotAuthorized::GetErrorDescription() const { return L"Operation not authorized"; }

CardNotRecognized::CardNotRecognized(int32_t code, const std::wstring& message)
    : ExceptionImpl(code, message, CKR_TOKEN_NOT_RECOGNIZED)
{
}

std::wstring CardNotRecognized::GetErrorDescription() const { return L"Card not recognized"; }

CardOutOfMemory::CardOutOfMemory(int32_t code, const std::wstring& message)
    : ExceptionImpl(code, message, CKR_DEVICE_MEMORY)
{
}

std::wstring CardOutOfMemory::GetErrorDescription() const { return L"Card out of memory"; }

PlainException::PlainException(int32_t code, const std::wstring& message) : QelException(code, message.c_str()) {}

std::wstring InvalidOperation::GetErrorDescription() const
{
    return L"Operation invalid for current state of object";
}

std::wstring InternalError::GetErrorDescription() const { return L"Internal error"; }

std::wstring UserCancelled::GetErrorDescription() const { return L"User cancelled action"; }

NotImplemented::NotImplemented(int32_t code, const std::wstring& message, const std::wstring& operation)
    : ExceptionImpl(code, message), operation_(operation)
{
}

std::wstring NotImplemented::GetErrorDescription() const { return L"Operation not implemented: " + operation_; }

std::wstring ContainerNotFound::GetErrorDescription() const { return L"Container not found"; }

std::wstring ServerError::GetErrorDescription() const { return L"Server error"; }

FuncLoadFailed::FuncLoadFailed(int32_t code, const std::wstring& message, const std::string& functionName)
    : ExceptionImpl(code, message), functionName_(functionName)
{
}

std::wstring FuncLoadFailed::GetErrorDescription() const
{
    auto name = qelwin::NarrowToWide(functionName_);
    return L"Could not load function" + (name ? *name : std::wstring());
}

FileOpenFailed::FileOpenFailed(int32_t code, const std::wstring& message, const std::wstring& fileName)
    : ExceptionImpl(code, message), fileName_(fileName)
{
}

std::wstring FileOpenFailed::GetErrorDescription() const { return L"Failed to open file " + fileName_; }

LibraryError::LibraryError(int32_t code, const std::wstring& message, const std::wstring& library,
                           const std::wstring& function, const std::wstring& errorInfo)
    : ExceptionImpl(code, message), library_(library), function_(function), errorInfo_(errorInfo)
{
}

std::wstring LibraryError::GetErrorDescription() const
{
    return L"Error in library " + library_ + L", function " + function_ + L"\nError info: " + errorInfo_;
}

} // namespace Exceptions
} // namespace QelCertMgrc
