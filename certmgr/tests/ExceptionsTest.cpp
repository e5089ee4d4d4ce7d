#include "certmgr/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <typeinfo>

using namespace QelCertMgrc::Exceptions;

namespace {

enum class Kind { BadAlloc, InvalidArgument, CardError, OutOfMemory, Cancelled, NotAuthorized, InvalidCardOp,
                  Internal, NotRecognized };

// Which class CheckRV threw, and the result code it carries (0 without).
Kind Thrown(CK_RV rv, bool userPIN, CK_RV& resultCode, int32_t& pinKind)
{
    resultCode = 0;
    pinKind = -1;
    try {
        CheckRV(rv, userPIN);
    } catch (const std::bad_alloc&) {
        return Kind::BadAlloc;
    } catch (const InvalidArgument& e) {
        resultCode = e.GetResultCode();
        return Kind::InvalidArgument;
    } catch (const CardOutOfMemory& e) {
        resultCode = e.GetResultCode();
        return Kind::OutOfMemory;
    } catch (const NotAuthorized& e) {
        resultCode = e.GetResultCode();
        pinKind = e.GetPinKind();
        return Kind::NotAuthorized;
    } catch (const InvalidCardOperation& e) {
        resultCode = e.GetResultCode();
        return Kind::InvalidCardOp;
    } catch (const CardNotRecognized& e) {
        resultCode = e.GetResultCode();
        return Kind::NotRecognized;
    } catch (const CardError& e) {
        resultCode = e.GetResultCode();
        return Kind::CardError;
    } catch (const UserCancelled&) {
        return Kind::Cancelled;
    } catch (const InternalError&) {
        return Kind::Internal;
    }
    ADD_FAILURE() << "nothing thrown for 0x" << std::hex << rv;
    return Kind::Internal;
}

} // namespace

TEST(CheckRVTest, MappedResultsThrowTheirClass)
{
    const struct {
        CK_RV rv;
        Kind kind;
    } cases[] = {
        {0x002, Kind::BadAlloc},        {0x003, Kind::InvalidArgument}, {0x007, Kind::InvalidArgument},
        {0x010, Kind::InvalidArgument}, {0x012, Kind::InvalidArgument}, {0x013, Kind::InvalidArgument},
        {0x070, Kind::InvalidArgument}, {0x071, Kind::InvalidArgument}, {0x082, Kind::InvalidArgument},
        {0x0A1, Kind::InvalidArgument}, {0x0A2, Kind::InvalidArgument}, {0x0B3, Kind::InvalidArgument},
        {0x0D0, Kind::InvalidArgument}, {0x0D1, Kind::InvalidArgument}, {0x103, Kind::InvalidArgument},
        {0x130, Kind::InvalidArgument}, {0x005, Kind::CardError},       {0x006, Kind::CardError},
        {0x030, Kind::CardError},       {0x032, Kind::CardError},       {0x0E0, Kind::CardError},
        {0x031, Kind::OutOfMemory},     {0x050, Kind::Cancelled},       {0x0A0, Kind::NotAuthorized},
        {0x0A4, Kind::NotAuthorized},   {0x091, Kind::InvalidCardOp},   {0x0B0, Kind::InvalidCardOp},
        {0x0B1, Kind::InvalidCardOp},   {0x0B7, Kind::InvalidCardOp},   {0x0E2, Kind::InvalidCardOp},
        {0x100, Kind::InvalidCardOp},   {0x101, Kind::InvalidCardOp},   {0x102, Kind::InvalidCardOp},
        {0x104, Kind::InvalidCardOp},   {0x105, Kind::InvalidCardOp},   {0x190, Kind::InvalidCardOp},
        {0x0B4, Kind::Internal},        {0x0B8, Kind::Internal},        {0x0E1, Kind::NotRecognized},
    };
    for (const auto& c : cases) {
        CK_RV resultCode;
        int32_t pinKind;
        EXPECT_EQ(Thrown(c.rv, true, resultCode, pinKind), c.kind) << std::hex << c.rv;
        if (c.kind != Kind::BadAlloc && c.kind != Kind::Cancelled && c.kind != Kind::Internal) {
            EXPECT_EQ(resultCode, c.rv) << std::hex << c.rv;
        }
    }
}

TEST(CheckRVTest, OtherResultsAreReturned)
{
    for (CK_RV rv : {0x0UL, 0x1UL, 0x54UL, 0x63UL, 0x90UL, 0xA3UL, 0xB5UL, 0xB6UL, 0x150UL, 0x191UL, 0x80000001UL})
        EXPECT_EQ(CheckRV(rv, true), rv) << std::hex << rv;
}

TEST(CheckRVTest, PinKindFollowsTheUserFlag)
{
    for (CK_RV rv : {CKR_PIN_INCORRECT, CKR_PIN_LOCKED}) {
        CK_RV resultCode;
        int32_t pinKind;
        Thrown(rv, true, resultCode, pinKind);
        EXPECT_EQ(pinKind, 0);
        Thrown(rv, false, resultCode, pinKind);
        EXPECT_EQ(pinKind, 1);
    }
}

TEST(CheckRVTest, UnhandledResultsNameTheFunction)
{
    try {
        CheckResult(CKR_CRYPTOKI_ALREADY_INITIALIZED, true, "C_Initialize");
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_EQ(e.GetErrorNumber(), 0x191);
        EXPECT_EQ(e.GetErrorMessage(), L"Unhandled return value of C_Initialize");
        EXPECT_EQ(e.GetErrorDescription(), L"Internal error");
    }
    EXPECT_NO_THROW(CheckResult(CKR_OK, true, "C_Logout"));
}

TEST(ExceptionsTest, Descriptions)
{
    const struct {
        std::function<std::wstring()> describe;
        const wchar_t* expected;
    } cases[] = {
        {[] { return CardError(0, L"", 0x33).GetErrorDescription(); }, L"Cryptoki error: Unknown error code"},
        {[] { return CardError(0, L"", 0x5).GetErrorDescription(); }, L"Cryptoki error: General error"},
        {[] { return CardError(0, L"", 0x6).GetErrorDescription(); },
         L"Cryptoki error: Function failed for unknown reasons"},
        {[] { return CardError(0, L"", 0x30).GetErrorDescription(); }, L"Cryptoki error: Device error"},
        {[] { return CardError(0, L"", 0x31).GetErrorDescription(); }, L"Cryptoki error: Card out of memory"},
        {[] { return CardError(0, L"", 0x32).GetErrorDescription(); }, L"Cryptoki error: Card removed"},
        {[] { return CardError(0, L"", 0xE0).GetErrorDescription(); }, L"Cryptoki error: No card in reader"},
        {[] { return InvalidArgument(0, L"", 0, L"filename").GetErrorDescription(); },
         L"INvalid argument to parameter filename"},
        {[] { return InvalidCardOperation().GetErrorDescription(); }, L"Operation invalid for current state of object"},
        {[] { return NotAuthorized().GetErrorDescription(); }, L"Operation not authorized"},
        {[] { return CardNotRecognized().GetErrorDescription(); }, L"Card not recognized"},
        {[] { return CardOutOfMemory().GetErrorDescription(); }, L"Card out of memory"},
        {[] { return InvalidOperation().GetErrorDescription(); }, L"Operation invalid for current state of object"},
        {[] { return InternalError().GetErrorDescription(); }, L"Internal error"},
        {[] { return UserCancelled().GetErrorDescription(); }, L"User cancelled action"},
        {[] { return NotImplemented(0, L"", L"X::Y").GetErrorDescription(); }, L"Operation not implemented: X::Y"},
        {[] { return FuncLoadFailed(0, L"", "C_GetFunctionList").GetErrorDescription(); },
         L"Could not load functionC_GetFunctionList"},
        {[] { return FileOpenFailed(0, L"", L"/x/lib.so").GetErrorDescription(); }, L"Failed to open file /x/lib.so"},
        {[] { return LibraryError(0, L"", L"Crypt32", L"F", L"5").GetErrorDescription(); },
         L"Error in library Crypt32, function F\nError info: 5"},
        {[] { return ContainerNotFound(0, L"Couldn't find container record").GetErrorDescription(); },
         L"Container not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.describe(), c.expected);
    EXPECT_EQ(CardNotRecognized().GetResultCode(), CKR_TOKEN_NOT_RECOGNIZED);
    EXPECT_EQ(CardOutOfMemory().GetResultCode(), CKR_DEVICE_MEMORY);
}

TEST(ExceptionsTest, CloneAndReThrowKeepTheClassAndFields)
{
    NotAuthorized original(7, L"message", CKR_PIN_LOCKED, 2);
    original.SetSecondCode(-1);
    std::unique_ptr<qelstd::QelException> copy(original.Clone());
    auto* typed = dynamic_cast<NotAuthorized*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetErrorNumber(), 7);
    EXPECT_EQ(typed->GetErrorMessage(), L"message");
    EXPECT_EQ(typed->GetResultCode(), CKR_PIN_LOCKED);
    EXPECT_EQ(typed->GetSecondCode(), -1);
    EXPECT_EQ(typed->GetPinKind(), 2);

    const qelstd::QelException& base = original;
    EXPECT_THROW(base.ReThrow(), NotAuthorized);
    InvalidArgument argument(0, L"", 3, L"p");
    const qelstd::QelException& asBase = argument;
    try {
        asBase.ReThrow();
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.GetParameterName(), L"p");
    }
    ContainerNotFound container(0, L"Couldn't find container record for certificate record");
    const qelstd::QelException& asQel = container;
    std::unique_ptr<qelstd::QelException> containerCopy(asQel.Clone());
    ASSERT_NE(dynamic_cast<ContainerNotFound*>(containerCopy.get()), nullptr);
    EXPECT_EQ(containerCopy->GetErrorMessage(), L"Couldn't find container record for certificate record");
    EXPECT_THROW(asQel.ReThrow(), ContainerNotFound);
    // A handler for the base PKCS#11 error catches the derived classes.
    EXPECT_THROW(CheckRV(CKR_TOKEN_NOT_RECOGNIZED, true), CardError);
}
