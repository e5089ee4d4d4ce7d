/*
 * Checks how failures of the engine are described, chained, logged and turned into the exceptions
 * that leave a public operation. Each logging test installs a capture, raises a failure directly
 * or through PublicOperation, and compares both the exception caught and the lines its channel
 * received. What was thrown decides the channel and whether the code is kept or replaced by 6. The
 * fixture removes the log callbacks after each test, so none reach the next one.
 */
#include <logcapture/LogCapture.h>

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFException.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace QelPDFCoreLib;
using QelTesting::LogCapture;

namespace {

class ErrorReportingTest : public ::testing::Test {
protected:
    void TearDown() override { SetLogCallbacks(nullptr); }
};

// A public operation of the engine: its body, wrapped the engine's way.
template <typename Body>
void PublicOperation(const LogChannel& channel, Body body)
{
    try {
        body();
    } catch (...) {
        // The call gets no exception as an argument and works on the one being handled, so it has
        // to stand inside the catch block. The code and text given are the fallback for an
        // exception of unknown type.
        RethrowAsCoreError(channel, 6, L"PrepareSignature: Unknown exception occurred");
    }
}

TEST_F(ErrorReportingTest, FullTextOfThePDFException)
{
    PDFException inner(L"RevisionNumber out of bounds", 63, L"XRefTable", L"GetAbsoluteRevNum");
    // The inner exception lives on this function's stack and is passed by pointer; the text of the
    // outer one includes it after its own fields.
    PDFException outer(L"RevisionNumber out of bounds", 6, L"PDFObj", L"isEditable", &inner);
    EXPECT_EQ(inner.ToString(),
              L"PDFException (text=RevisionNumber out of bounds, errCode=63, sourceClass=XRefTable, "
              L"sourceMethod=GetAbsoluteRevNum)");
    EXPECT_EQ(outer.ToString(), L"PDFException (text=RevisionNumber out of bounds, errCode=6, sourceClass=PDFObj, "
                                L"sourceMethod=isEditable), innerException= " + inner.ToString());
    PDFException copy(outer);
    EXPECT_EQ(copy.ToString(), outer.ToString());
    // The texts are equal but the pointers differ: a copy owns its own inner exception and does
    // not share the original's.
    EXPECT_NE(copy.GetInnerException(), outer.GetInnerException());
    // This constructor takes no code and sets 6, which both getters return.
    PDFException wrapped(L"caught", L"PDFFile", L"OpenBuffer", nullptr);
    EXPECT_EQ(wrapped.GetErrCode(), 6);
    EXPECT_EQ(wrapped.GetErrorNumber(), 6);
    EXPECT_EQ(wrapped.GetErrorMessage(), L"caught");
}

// A failure wrapped at every level of a deep structure keeps the first
// levels and the cause: its size, and so the cost of making, copying and
// reading it, does not grow with the depth.
TEST_F(ErrorReportingTest, AWrappedChainKeepsItsFirstLevelsAndTheCause)
{
    LogCapture capture(PdfLogDomain()); // the info line of each, as when logging is on
    std::unique_ptr<PDFException> chain(new PDFException(L"the cause", 38, L"PDFParser", L"ReadStreamData"));
    // Each new exception is made from the previous one before reset deletes that one, so it has to
    // hold a copy of the chain and not the pointer.
    for (int level = 1; level <= 2000; ++level)
        chain.reset(new PDFException(L"level " + std::to_wstring(level), L"PDFDoc", L"GetObject", chain.get()));
    std::vector<const PDFException*> levels;
    for (const qelstd::QelException* e = chain.get(); e != nullptr;) {
        const auto* pdf = dynamic_cast<const PDFException*>(e);
        ASSERT_NE(pdf, nullptr);
        levels.push_back(pdf);
        e = pdf->GetInnerException();
    }
    ASSERT_EQ(levels.size(), static_cast<size_t>(PDFException::kMaxChain));
    EXPECT_EQ(levels.front()->GetText(), L"level 2000");
    // The last level before the cause. With a limit of 8, for example, levels 2000 to 1994 fill
    // seven places and the cause the eighth, and 2000 - 8 + 2 = 1994.
    EXPECT_EQ(levels[levels.size() - 2]->GetText(), L"level " + std::to_wstring(2000 - PDFException::kMaxChain + 2));
    EXPECT_EQ(levels.back()->GetText(), L"the cause");
    // The cause keeps its own code 38, while the wrapping levels are made without one.
    EXPECT_EQ(levels.back()->GetErrCode(), 38);
    const PDFException copy(*chain);
    EXPECT_EQ(copy.ToString(), chain->ToString());
    // The bound follows the chain limit, not the 2000 wraps: at most 200 characters on average for
    // each level kept.
    EXPECT_LT(chain->ToString().size(), 200u * PDFException::kMaxChain);
    // Short chains stay whole.
    PDFException inner(L"inner", 2, L"C", L"M");
    PDFException middle(L"middle", L"C", L"M", &inner);
    PDFException outer(L"outer", L"C", L"M", &middle);
    EXPECT_EQ(outer.ToString(), L"PDFException (text=outer, errCode=6, sourceClass=C, sourceMethod=M), innerException= "
                                    + middle.ToString());
}

TEST_F(ErrorReportingTest, PDFExceptionLogsItselfWhenMade)
{
    LogCapture capture(PdfLogDomain());
    PDFException e(L"token is NULL", 24, L"Unknown", L"Unknown");
    auto lines = capture.LinesOf(L"QelPDFCore.PDFException");
    // Making the exception writes the line; nothing is thrown here.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, L"INFO");
    EXPECT_EQ(lines[0].text, e.ToString());
}

TEST_F(ErrorReportingTest, CloneAndReThrowKeepTheType)
{
    PDFException original(L"x", 21, L"C", L"M");
    std::unique_ptr<qelstd::QelException> clone(original.Clone());
    EXPECT_EQ(clone->ToString(), original.ToString());
    // The clone is held by its base type, so a plain throw of the object would slice it. ReThrow
    // throws it as the type it was made with.
    EXPECT_THROW(clone->ReThrow(), PDFException);
    PDFCoreException core(8, L"PDFCore error");
    EXPECT_THROW(core.ReThrow(), PDFCoreException);
    EXPECT_EQ(core.ToString(), L"class QelPDFCoreLib::PDFCoreException (ErrorNumber: 8, ErrorMessage: PDFCore error, "
                               L"ErrorDescription: No error description available)");
}

TEST_F(ErrorReportingTest, ThrowCoreErrorLogsAndThrows)
{
    // The capture is installed before the channel is made, an order the appearance tests rely on
    // too.
    LogCapture capture(PdfLogDomain());
    LogChannel channel(L"QelPDFCore.PDFFile");
    try {
        ThrowCoreError(channel, 8, L"");
        FAIL();
    } catch (const PDFException&) {
        FAIL() << "must be the core exception";
    } catch (const PDFCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 8);
        EXPECT_EQ(e.GetErrorMessage(), L"PDFCore error");
    }
    auto lines = capture.LinesOf(L"QelPDFCore.PDFFile");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, L"ERROR");
    // An empty text still leaves the label in the line, and the exception carries the general
    // message instead of the text given.
    EXPECT_EQ(lines[0].text, L"Error 8 | Additional information: ");
}

TEST_F(ErrorReportingTest, StandardExceptionsBecomeCode6)
{
    LogCapture capture(PdfLogDomain());
    LogChannel channel(L"QelPDFCore.PDFSigner");
    try {
        PublicOperation(channel, [] { throw std::out_of_range("vector index"); });
        FAIL();
    } catch (const PDFCoreException& e) {
        EXPECT_EQ(dynamic_cast<const PDFException*>(&e), nullptr);
        EXPECT_EQ(e.GetErrorNumber(), 6);
    }
    auto lines = capture.LinesOf(L"QelPDFCore.PDFSigner");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, L"ERROR");
    // The type and text of the original go to the log, as the exception that replaces it carries
    // just code 6. The fallback text of PublicOperation is not used here.
    EXPECT_EQ(lines[0].text, L"Exception occured. Exception type=class std::out_of_range, exception text=vector index");
}

TEST_F(ErrorReportingTest, PDFExceptionPassesUnchanged)
{
    LogCapture capture(PdfLogDomain());
    LogChannel channel(L"QelPDFCore.PDFSigner");
    try {
        PublicOperation(channel, [] {
            throw PDFException(L"PDFName::SetValue() : Object is not editable.", 21, L"Unknown", L"Unknown");
        });
        FAIL();
    } catch (const PDFException& e) {
        EXPECT_EQ(e.GetErrCode(), 21);
        auto lines = capture.LinesOf(L"QelPDFCore.PDFException");
        // The first line comes from making the exception, the second from passing it on. Both are
        // in the exception's own channel, so the operation's channel stays empty.
        ASSERT_EQ(lines.size(), 2u) << "made (info) and reported (error)";
        EXPECT_EQ(lines[1].level, L"ERROR");
        EXPECT_EQ(lines[1].text, e.ToString());
    }
    EXPECT_TRUE(capture.LinesOf(L"QelPDFCore.PDFSigner").empty());
}

TEST_F(ErrorReportingTest, CoreExceptionPassesUnchanged)
{
    LogCapture capture(PdfLogDomain());
    LogChannel channel(L"QelPDFCore.PDFSigner");
    try {
        PublicOperation(channel, [] { throw PDFCoreException(13, L"PDFCore error"); });
        FAIL();
    } catch (const PDFCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 13);
        auto lines = capture.LinesOf(L"QelPDFCore.PDFSigner");
        // Making a core exception logs nothing, so the single line is the one written when it
        // passes. It goes to the channel of the operation, unlike that of a PDFException.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, e.ToString());
    }
}

TEST_F(ErrorReportingTest, AnythingElseBecomesTheGivenCode)
{
    LogCapture capture(PdfLogDomain());
    LogChannel channel(L"QelPDFCore.PDFSigner");
    // The first round throws a value that is no exception class, the second a library exception
    // with number 100. Both end as 6, so the 100 is not carried over.
    for (int round = 0; round < 2; ++round) {
        try {
            PublicOperation(channel, [round] {
                if (round == 0)
                    throw 42;
                throw qelstd::StdLibException(100);
            });
            FAIL();
        } catch (const PDFCoreException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 6);
        }
    }
    auto lines = capture.LinesOf(L"QelPDFCore.PDFSigner");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, L"Error 6 | Additional information: PrepareSignature: Unknown exception occurred");
}

} // namespace
