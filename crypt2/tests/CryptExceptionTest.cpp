/*
 * Drives the exception types of the library through their whole path: an error code is looked up
 * in a sorted table, carried in an exception, cloned, held and thrown again. The first tests read
 * that table through CryptErrorTable and compare its entries with what CryptException reports. The
 * later ones put failures into an InnerExceptionHolder and check that rethrowing gives back the
 * type that was caught, not a common base. Most expectations are plain numbers, so a change to the
 * table or to a status value shows up here.
 */
#include "crypt2/CryptException.h"
#include "crypt2/InnerException.h"
#include "crypt2/OcspException.h"
#include "crypt2/QelExceptionWrapper.h"
#include <tsp/TspException.h>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <vector>

using namespace QelCrypt2Lib;

TEST(CryptException, EveryCodeHasItsTableText)
{
    size_t count = 0;
    const CryptErrorEntry* table = CryptErrorTable(count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        // The detail text is passed in to show that the description comes from the table alone and
        // is not mixed with the message.
        const CryptException e(table[i].code, L"detail");
        EXPECT_EQ(e.GetErrorDescription(), table[i].text) << "code " << table[i].code;
        EXPECT_EQ(e.GetInternalErrorDescription(table[i].code), table[i].text) << "code " << table[i].code;
        EXPECT_EQ(e.GetCode(), table[i].code);
        // An entry with the fallback text could not be told from a code that is missing from the
        // table.
        EXPECT_NE(std::wstring(table[i].text), L"Unspecified error") << "code " << table[i].code;
        if (i > 0) {
            // Strictly less, so two entries with the same code fail as well as two in the wrong
            // order.
            EXPECT_LT(table[i - 1].code, table[i].code) << "codes in order, each once";
        }
    }
}

TEST(CryptException, TextsOfSomeCodes)
{
    const struct {
        int code;
        const wchar_t* text;
    } cases[] = {
        {101, L"An internal error."},
        {190, L"Decrypt error."},
        {506, L"CRL issuer certificate not found."},
        {604, L"Error in response to signature policy download request."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CryptErrorText(c.code), c.text) << "code " << c.code;
}

TEST(CryptException, CodesOutsideTheTableAreUnspecified)
{
    size_t count = 0;
    const CryptErrorEntry* table = CryptErrorTable(count);
    // A plain linear scan, independent of whatever lookup the library uses, so an error in that
    // lookup cannot hide itself.
    auto inTable = [&](int code) {
        for (size_t i = 0; i < count; ++i)
            if (table[i].code == code)
                return true;
        return false;
    };
    // The codes beside every entry, and the ends of the range.
    std::vector<int> codes = {0, -1, INT_MIN, INT_MAX};
    for (size_t i = 0; i < count; ++i) {
        // Codes one step away catch a lookup that returns the nearest entry instead of an exact
        // match.
        codes.push_back(table[i].code - 1);
        codes.push_back(table[i].code + 1);
    }
    for (int code : codes) {
        // Where two entries have consecutive codes, the neighbour of one is the other and has a
        // text of its own, so it is skipped.
        if (inTable(code))
            continue;
        const CryptException e(code, L"detail");
        EXPECT_EQ(e.GetErrorDescription(), L"Unspecified error") << "code " << code;
    }
}

TEST(CryptException, KeepsDetailAndMapsToStatus)
{
    try {
        ThrowCryptException(118, L"notAfter passed");
        FAIL() << "nothing thrown";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"notAfter passed");
        EXPECT_EQ(e.GetErrorDescription(),
                  L"Certificate or one of the certificates in the certificate chain is not time valid.");
        // The code sits in the low part of the status: 118 is 0x76, which gives 0x87810076.
        EXPECT_EQ(CryptErrorStatus(e.GetCode()), 0x87810076u);
    }
    // The cast gives the null pointer a wide-character type. A null message is kept as an empty
    // text, so callers of GetErrorMessage get a string in this case too.
    const CryptException noMessage(102, static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(noMessage.GetErrorMessage(), L"");
}

TEST(CryptException, CloneAndRethrowKeepTypeAndValues)
{
    const TimeStampException original(7, 158, L"late");
    // Clone returns an object that the caller owns, here seen only through the base class.
    std::unique_ptr<qelstd::QelException> clone(original.Clone());
    try {
        // ReThrow has to throw the dynamic type. A throw of the base part would miss the handler
        // below and lose the extra value 7.
        clone->ReThrow();
        FAIL() << "nothing thrown";
    } catch (const TimeStampException& e) {
        EXPECT_EQ(e.GetExtra(), 7);
        EXPECT_EQ(e.GetCode(), 158);
        EXPECT_EQ(e.GetErrorMessage(), L"late");
    }
    CryptException assigned(101, L"a");
    // Assignment has to replace the code and with it the description: 101 becomes 500, and the
    // text read afterwards is that of 500.
    assigned = CryptException(500, L"b");
    EXPECT_EQ(assigned.GetCode(), 500);
    EXPECT_EQ(assigned.GetErrorDescription(), L"Error while communicating with the CRL service.");
}

namespace {

// Runs the thrower and stores what it throws. CaptureInnerException gets no exception as an
// argument, so it has to be called while the handler is active, when the current exception can
// still be reached.
template <class Thrower>
void Capture(InnerExceptionHolder& holder, Thrower thrower)
{
    try {
        thrower();
    } catch (...) {
        CaptureInnerException(holder);
    }
}

} // namespace

TEST(InnerException, KeepsOnlyTheFirstFailure)
{
    InnerExceptionHolder holder;
    RethrowInnerException(holder); // nothing held: returns
    Capture(holder, [] { throw CryptException(117, L"first"); });
    // The holder is already set with code 117, so this second failure is dropped. The first one is
    // normally the cause, and the code 3 must not cover it.
    Capture(holder, [] { throw QelOcsp2Lib::OcspException(3, L"second", L"ocsp"); });
    try {
        RethrowInnerException(holder);
        FAIL() << "nothing thrown";
    } catch (const CryptException& e) {
        EXPECT_EQ(e.GetCode(), 117);
        EXPECT_EQ(e.GetErrorMessage(), L"first");
    }
}

TEST(InnerException, RethrowsForeignFailuresWithTheirOwnTypes)
{
    {
        InnerExceptionHolder holder;
        Capture(holder, [] { throw QelTsp2Lib::TspException(108, L"tsa"); });
        ASSERT_TRUE(holder.IsSet());
        EXPECT_EQ(holder.Get()->GetErrorNumber(), 108);
        EXPECT_EQ(holder.Get()->GetErrorDescription(), L"Hash is not correct.");
        // Rethrowing does not empty the holder: the same exception is thrown here and again in the
        // block below.
        EXPECT_THROW(RethrowInnerException(holder), QelTsp2Lib::TspException);
        try {
            RethrowInnerException(holder);
        } catch (const CryptException&) {
            FAIL() << "a time-stamp failure came back as CryptException";
        } catch (const QelTsp2Lib::TspException& e) {
            EXPECT_EQ(e.GetErrorMessage(), L"tsa");
        }
    }
    {
        InnerExceptionHolder holder;
        Capture(holder, [] { throw TimeStampOcspException(4, L"ts-ocsp", L"d"); });
        EXPECT_THROW(RethrowInnerException(holder), TimeStampOcspException);
    }
    {
        InnerExceptionHolder holder;
        Capture(holder, [] { throw QelOcsp2Lib::OcspException(5, L"ocsp", L"d"); });
        EXPECT_THROW(RethrowInnerException(holder), QelOcsp2Lib::OcspException);
    }
}

TEST(InnerException, StandardExceptionIsHeldAs101AndKeepsItsText)
{
    InnerExceptionHolder holder;
    Capture(holder, [] { throw std::runtime_error("disk on fire"); });
    ASSERT_TRUE(holder.IsSet());
    // A standard exception has no number of its own and is held under 101. Its text is not copied
    // to the message or the description; it comes back only with the original exception on
    // rethrow.
    EXPECT_EQ(holder.Get()->GetErrorNumber(), 101);
    EXPECT_EQ(holder.Get()->GetErrorMessage(), L"");
    EXPECT_EQ(holder.Get()->GetErrorDescription(), L"");
    try {
        RethrowInnerException(holder);
        FAIL() << "nothing thrown";
    } catch (const qelstd::QelException&) {
        FAIL() << "the wrapper itself was thrown";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "disk on fire");
    }
}

TEST(InnerException, CopiesAndSetReplaceTheHeldException)
{
    InnerExceptionHolder holder;
    SetInnerException(holder, CryptException(109, L"a"));
    // SetInnerException overwrites, unlike CaptureInnerException, which keeps the first failure:
    // 111 replaces 109.
    SetInnerException(holder, CryptException(111, L"b"));
    InnerExceptionHolder copy;
    copy = holder;
    // Clearing the source after the assignment shows that the copy does not depend on it.
    holder.Clear();
    EXPECT_FALSE(holder.IsSet());
    ASSERT_TRUE(copy.IsSet());
    EXPECT_EQ(copy.Get()->GetErrorNumber(), 111);
    EXPECT_THROW(RethrowInnerException(copy), CryptException);
}

TEST(QelExceptionWrapper, CloneKeepsInnerAndDescription)
{
    const QelExceptionWrapper<QelTsp2Lib::TspException> wrapper(QelTsp2Lib::TspException(101, L"m"), 9,
                                                                L"outer", L"wrapped");
    std::unique_ptr<qelstd::QelException> clone(wrapper.Clone());
    EXPECT_EQ(clone->GetErrorNumber(), 9);
    EXPECT_EQ(clone->GetErrorMessage(), L"outer");
    EXPECT_EQ(clone->GetErrorDescription(), L"wrapped");
    // The clone reports the outer values 9, "outer" and "wrapped", but throws the inner exception,
    // so the wrapped object has to be cloned along with them.
    EXPECT_THROW(clone->ReThrow(), QelTsp2Lib::TspException);
}
