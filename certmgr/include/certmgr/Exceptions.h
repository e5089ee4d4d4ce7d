// The certificate manager library's exception family: every failure of the
// library is thrown as one of these; callers tell a wrong PIN, a removed
// card, a cancelled dialog and a broken module apart by class.
#pragma once

#include <cstdint>
#include <string>

#include "certmgr/Pkcs11.h"
#include "common/QelException.h"

namespace QelCertMgrc {
namespace Exceptions {

// Clone and ReThrow by the most derived class.
template <class Derived, class Base>
class ExceptionImpl : public Base {
public:
    using Base::Base;
    qelstd::QelException* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    void ReThrow() const override { throw static_cast<const Derived&>(*this); }
};

// A PKCS#11 result code, with a second code that stays 0 unless the
// thrower sets it (-1 beside the card core's own result codes).
class CardError : public ExceptionImpl<CardError, qelstd::QelException> {
public:
    CardError(int32_t code = 0, const std::wstring& message = std::wstring(), CK_RV resultCode = 0,
              int32_t secondCode = 0);
    std::wstring GetErrorDescription() const override;
    CK_RV GetResultCode() const { return resultCode_; }
    int32_t GetSecondCode() const { return secondCode_; }
    void SetSecondCode(int32_t code) { secondCode_ = code; }
    // The text of a result code after "Cryptoki error: ".
    static std::wstring ResultText(CK_RV resultCode);

private:
    CK_RV resultCode_;
    int32_t secondCode_;
};

class InvalidArgument : public ExceptionImpl<InvalidArgument, CardError> {
public:
    InvalidArgument(int32_t code = 0, const std::wstring& message = std::wstring(), CK_RV resultCode = 0,
                    const std::wstring& parameterName = std::wstring());
    std::wstring GetErrorDescription() const override;
    const std::wstring& GetParameterName() const { return parameterName_; }

private:
    std::wstring parameterName_;
};

class InvalidCardOperation : public ExceptionImpl<InvalidCardOperation, CardError> {
public:
    using ExceptionImpl::ExceptionImpl;
    std::wstring GetErrorDescription() const override;
};

// Which PIN was refused: 0 the user PIN, 1 the SO PIN (PUK), 2 the PIN of
// the card's protected file storage.
class NotAuthorized : public ExceptionImpl<NotAuthorized, CardError> {
public:
    // The values of GetPinKind; not the dialog's nor the card core's codes.
    enum PinKind : int32_t { UserPIN = 0, SOPIN = 1, FileStoragePIN = 2 };

    NotAuthorized(int32_t code = 0, const std::wstring& message = std::wstring(), CK_RV resultCode = 0,
                  int32_t pinKind = 0);
    std::wstring GetErrorDescription() const override;
    int32_t GetPinKind() const { return pinKind_; }

private:
    int32_t pinKind_;
};

class CardNotRecognized : public ExceptionImpl<CardNotRecognized, CardError> {
public:
    CardNotRecognized(int32_t code = 0, const std::wstring& message = std::wstring());
    std::wstring GetErrorDescription() const override;
};

class CardOutOfMemory : public ExceptionImpl<CardOutOfMemory, CardError> {
public:
    CardOutOfMemory(int32_t code = 0, const std::wstring& message = std::wstring());
    std::wstring GetErrorDescription() const override;
};

// The classes without fields of their own.
class PlainException : public qelstd::QelException {
public:
    PlainException(int32_t code = 0, const std::wstring& message = std::wstring());
};

class InvalidOperation : public ExceptionImpl<InvalidOperation, PlainException> {
public:
    using ExceptionImpl::ExceptionImpl;
    std::wstring GetErrorDescription() const override;
};

class InternalError : public ExceptionImpl<InternalError, PlainException> {
public:
    using ExceptionImpl::ExceptionImpl;
    std::wstring GetErrorDescription() const override;
};

class UserCancelled : public ExceptionImpl<UserCancelled, PlainException> {
public:
    using ExceptionImpl::ExceptionImpl;
    std::wstring GetErrorDescription() const override;
};

class NotImplemented : public ExceptionImpl<NotImplemented, PlainException> {
public:
    NotImplemented(int32_t code = 0, const std::wstring& message = std::wstring(),
                   const std::wstring& operation = std::wstring());
    std::wstring GetErrorDescription() const override;
    const std::wstring& GetOperation() const { return operation_; }

private:
    std::wstring operation_;
};

class FuncLoadFailed : public ExceptionImpl<FuncLoadFailed, PlainException> {
public:
    FuncLoadFailed(int32_t code = 0, const std::wstring& message = std::wstring(),
                   const std::string& functionName = std::string());
    std::wstring GetErrorDescription() const override;
    const std::string& GetFunctionName() const { return functionName_; }

private:
    std::string functionName_;
};

class FileOpenFailed : public ExceptionImpl<FileOpenFailed, PlainException> {
public:
    FileOpenFailed(int32_t code = 0, const std::wstring& message = std::wstring(),
                   const std::wstring& fileName = std::wstring());
    std::wstring GetErrorDescription() const override;
    const std::wstring& GetFileName() const { return fileName_; }

private:
    std::wstring fileName_;
};

class LibraryError : public ExceptionImpl<LibraryError, PlainException> {
public:
    LibraryError(int32_t code = 0, const std::wstring& message = std::wstring(),
                 const std::wstring& library = std::wstring(), const std::wstring& function = std::wstring(),
                 const std::wstring& errorInfo = std::wstring());
    std::wstring GetErrorDescription() const override;

private:
    std::wstring library_;
    std::wstring function_;
    std::wstring errorInfo_;
};

// A card object that belongs to no key container of the card.
class ContainerNotFound : public ExceptionImpl<ContainerNotFound, PlainException> {
public:
    using ExceptionImpl::ExceptionImpl;
    std::wstring GetErrorDescription() const override;
};

// An answer of the authority's lookup service that cannot be used.
class ServerError : public ExceptionImpl<ServerError, PlainException> {
public:
    using ExceptionImpl::ExceptionImpl;
    std::wstring GetErrorDescription() const override;
};

// Throws the exception that a PKCS#11 result stands for; returns every
// other result (CKR_OK among them) unchanged. userPIN is false where a PIN
// rejection concerns the SO PIN.
CK_RV CheckRV(CK_RV rv, bool userPIN);

// The convention of every PKCS#11 call in the library: CheckRV, then a
// returned non-zero code as InternalError "Unhandled return value of <f>"
// (the error number is the code itself).
void CheckResult(CK_RV rv, bool userPIN, const char* function);

[[noreturn]] void ThrowUnhandled(int32_t code, const char* function);

} // namespace Exceptions
} // namespace QelCertMgrc
