/*
 * Checks the texts, copies and rethrown types of the exception classes. The QelException family is
 * used mostly through base pointers, so the tests show that ToString, Clone and the rethrow calls
 * follow the object's real type. WscError and ScardErr are tested through what() and the code they
 * carry, including the texts used when no message or function name is given.
 */
#include "common/CoreExceptions.h"
#include "common/QelException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using qelstd::QelException;
using qelstd::StdLibException;
using Tarnel::Core::ScardErr;
using Tarnel::Core::TarnelCoreException;
using Tarnel::Core::WscError;

TEST(QelException, ToStringTexts)
{
    // An omitted message and a null one both show as "<no message>". Numbers without a text of
    // their own, such as 7 and -3, are described as "Unknown error." but still printed as given.
    const struct {
        std::unique_ptr<QelException> exception;
        std::wstring text;
    } cases[] = {
        {std::make_unique<StdLibException>(100),
         L"class qelstd::StdLibException (ErrorNumber: 100, ErrorMessage: <no message>, ErrorDescription: Out of "
         L"bounds.)"},
        {std::make_unique<StdLibException>(101, L"heap"),
         L"class qelstd::StdLibException (ErrorNumber: 101, ErrorMessage: heap, ErrorDescription: Out of memory.)"},
        {std::make_unique<StdLibException>(7, nullptr),
         L"class qelstd::StdLibException (ErrorNumber: 7, ErrorMessage: <no message>, ErrorDescription: Unknown "
         L"error.)"},
        {std::make_unique<TarnelCoreException>(106, L"Wrong MAC"),
         L"class Tarnel::Core::TarnelCoreException (ErrorNumber: 106, ErrorMessage: Wrong MAC, ErrorDescription: "
         L"Error while performing Secure Messaging.)"},
        {std::make_unique<TarnelCoreException>(-3, L"\u010dek\u00e1n\u00ed"),
         L"class Tarnel::Core::TarnelCoreException (ErrorNumber: -3, ErrorMessage: \u010dek\u00e1n\u00ed, "
         L"ErrorDescription: Unknown error.)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.exception->ToString(), c.text);
}

namespace {
// A subclass without a description shows "<no description>".
class SilentException : public QelException {
public:
    using QelException::QelException;
    std::wstring GetErrorDescription() const override { return L""; }
    QelException* Clone() const override { return new SilentException(*this); }
    // Throws a copy by its own class, so a handler gets the full type. The same line in a base
    // class would cut the object down to that base.
    void ReThrow() const override { throw SilentException(*this); }
};
} // namespace

TEST(QelException, NoMessageNoDescription)
{
    std::wstring text = SilentException(5, nullptr).ToString();
    // Only the end is compared, because how a class in an unnamed namespace is spelled depends on
    // the compiler.
    const std::wstring tail = L" (ErrorNumber: 5, ErrorMessage: <no message>, ErrorDescription: <no description>)";
    // Without this check a shorter text would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.rfind(L"class ", 0), 0u) << std::string(text.begin(), text.end());
}

TEST(TarnelCoreException, Descriptions)
{
    // Number 108 has the same text as numbers that are not in the list, such as 0. Both getters
    // must agree on every row.
    const struct {
        int number;
        const wchar_t* description;
    } cases[] = {
        {100, L"Invalid parameter value."},
        {101, L"Invalid APDU value."},
        {102, L"Invalid key value."},
        {103, L"Internal error."},
        {104, L"A method call is invalid for the object's current state."},
        {105, L"Invalid format."},
        {106, L"Error while performing Secure Messaging."},
        {107, L"Smart card authentication failed."},
        {108, L"Unknown error."},
        {109, L"Encryption or decryption failed."},
        {110, L"Not supported."},
        {0, L"Unknown error."},
    };
    for (const auto& c : cases) {
        TarnelCoreException e(c.number, nullptr);
        EXPECT_EQ(e.GetErrorDescription(), c.description) << c.number;
        EXPECT_EQ(e.GetDescription(), c.description) << c.number;
    }
}

TEST(QelException, CloneAndReThrowKeepTypeAndFields)
{
    TarnelCoreException original(105, L"bad TLV");
    // Clone returns a new heap object that the caller owns. The cast below proves that it was not
    // cut down to the base class.
    std::unique_ptr<QelException> copy(original.Clone());
    ASSERT_NE(dynamic_cast<TarnelCoreException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetErrorNumber(), 105);
    EXPECT_EQ(copy->GetErrorMessage(), L"bad TLV");

    try {
        copy->ReThrow();
        FAIL() << "ReThrow returned";
    } catch (const TarnelCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 105);
        EXPECT_EQ(e.GetErrorMessage(), L"bad TLV");
    }

    // The temporary is gone after this statement, so the clone must not depend on it. Rethrow,
    // with a small t, must also throw the derived type.
    std::unique_ptr<QelException> held(StdLibException(100).Clone());
    EXPECT_THROW(held->Rethrow(), StdLibException);
}

TEST(QelException, CopyAssignment)
{
    StdLibException a(100, L"first");
    StdLibException b(101, L"second");
    b = a;
    EXPECT_EQ(b.GetErrorNumber(), 100);
    EXPECT_EQ(b.GetErrorMessage(), L"first");
}

TEST(WscError, MessageAndResult)
{
    WscError e("Command GET CHALLENGE failed", 22);
    EXPECT_STREQ(e.what(), "Command GET CHALLENGE failed");
    EXPECT_EQ(e.Result(), 22);
    // An empty message and a null one both fall back to the same text.
    EXPECT_STREQ(WscError("", 1).what(), "Unknown exception");
    EXPECT_STREQ(WscError(nullptr, 1).what(), "Unknown exception");
}

TEST(ScardErr, Texts)
{
    // The code is negative as a 32-bit integer, but the text prints it unsigned: 0x80100000 + 0x1D
    // = 2148532224 + 29 = 2148532253. ErrorCode returns the signed value.
    const int32_t code = static_cast<int32_t>(0x8010001Du);
    EXPECT_STREQ(ScardErr(code, "SCardEstablishContext").what(),
                 "SCard function failed with error 2148532253. Func name: SCardEstablishContext");
    EXPECT_STREQ(ScardErr(code).what(), "SCard function failed with error 2148532253. Func name: <unknown>");
    EXPECT_EQ(ScardErr(code).ErrorCode(), code);

    // The text is cut to 127 characters.
    std::string longName(300, 'x');
    // The fixed part takes 47 characters, so 80 of the 300 x's remain. The text is copied at once
    // because what() points into a temporary.
    std::string text = ScardErr(5, longName.c_str()).what();
    EXPECT_EQ(text.size(), 127u);
    EXPECT_EQ(text.rfind("SCard function failed with error 5. Func name: xxx", 0), 0u);
}
