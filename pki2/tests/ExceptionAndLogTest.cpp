/*
 * Checks the texts, copies and throw streams of QelPKI2Exception, then the logging bridge, against
 * what a recording host receives. A test installs the recorder first, triggers the library, and
 * then compares the lines, each a callback number with its text. The log level is set through
 * static calls and is not tied to a recorder, so the order of SetLevel, logging and scope creation
 * decides what arrives.
 */
#include "RecordingHost.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

using namespace QelPKI2Lib;
using PKI2Test::InstalledRecorder;

TEST(QelPKI2Exception, DefaultTextAndSystemErrorPart)
{
    const QelPKI2Exception plain;
    EXPECT_EQ(plain.ToString(),
              L"QelPKI2Lib::QelPKI2Exception (ErrorNumber: 100, ErrorMessage: '', ErrorDescription: 'Unspecified error')");
    EXPECT_EQ(plain.GetSystemErrorNumHex(), L"0x0");

    // The code does not fit a positive int, so the cast makes it negative; the text must still
    // show it as unsigned hex. With a system error of 0, as in the plain exception above, that
    // whole part is left out.
    const QelPKI2Exception failed(209, L"CryptGenKey() failed!", static_cast<int>(0x80090020u));
    EXPECT_EQ(failed.ToString(), L"QelPKI2Lib::QelPKI2Exception (ErrorNumber: 209, ErrorMessage: 'CryptGenKey() "
                                 L"failed!', ErrorDescription: 'Unspecified error', System error(0x80090020): 'An "
                                 L"internal error occurred.')");
}

TEST(QelPKI2Exception, DescriptionsByNumber)
{
    // Numbers without a description of their own, here 229 and -5, fall back to the text of 100.
    const std::pair<int, const wchar_t*> cases[] = {
        {100, L"Unspecified error"},       {101, L"An internal error."},     {102, L"Invalid parameter value."},
        {103, L"Out of bounds."},          {104, L"Out of memory."},         {105, L"Base64 encoding error."},
        {106, L"Base64 decoding error."},  {224, L"User cancel operation from GUI!"}, {229, L"Unspecified error"},
        {-5, L"Unspecified error"},
    };
    for (const auto& [number, description] : cases)
        EXPECT_EQ(QelPKI2Exception(number).GetErrorDescription(), description) << number;
}

TEST(QelPKI2Exception, CloneAndReThrowAreIndependentCopies)
{
    const QelPKI2Exception source(221, L"Can not import certificate! Need root certificate!", 5);
    std::unique_ptr<qelstd::QelException> clone(source.Clone());
    static_cast<QelPKI2Exception*>(clone.get())->SetSystemErrorNum(7);
    EXPECT_EQ(source.GetSystemErrorNum(), 5);
    try {
        // The call goes through the base reference, so the handler below matches only if ReThrow
        // throws the derived type with its fields intact.
        static_cast<const qelstd::QelException&>(source).ReThrow();
        FAIL();
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.ToString(), source.ToString());
    }
    // Where long has 64 bits, the first row is 2148532236 and the second -2146435060, yet both
    // print 8010000c: only the low 32 bits count. Small codes are not padded, so 5 stays "5".
    const struct {
        long code;
        const wchar_t* text;
    } hexRows[] = {
        {0x8010000c, L"SCardConnect: failed: 8010000c. "},
        {static_cast<int32_t>(0x8010000cu), L"SCardConnect: failed: 8010000c. "}, // as a negative 32-bit code
        {-1, L"SCardConnect: failed: ffffffff. "},
        {5, L"SCardConnect: failed: 5. "},
    };
    for (const auto& row : hexRows)
        EXPECT_EQ(QelPKI2Exception::MsgFailedHex(L"SCardConnect", row.code), row.text) << row.code;
}

// A clean-up that reports its own failure with a throw stream while another
// exception unwinds through it: its handler still receives the exception.
TEST(QelPKI2Exception, ThrowStreamInADestructorDuringUnwindingStillThrows)
{
    struct Cleanup {
        int& caught;
        ~Cleanup()
        {
            // The exception has to be caught in here, since one that leaves a destructor during
            // unwinding ends the program through std::terminate.
            try {
                // "outer" is already in flight here, so a stream that held back its throw whenever
                // another exception is active would leave caught at 0.
                QelPKI2Exception::Throw(210) << "clean-up failed";
            } catch (const QelPKI2Exception& e) {
                caught = e.GetErrorNumber();
            }
        }
    };
    int caught = 0;
    try {
        Cleanup cleanup{caught};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(caught, 210);
}

TEST(QelPKI2Exception, ThrowStreamsCarryTheTextAndLogOnlyWhenAsked)
{
    InstalledRecorder recorder;
    try {
        // Narrow and wide pieces mix in one message, and the exception leaves only after the last
        // piece is in.
        QelPKI2Exception::Throw(210) << "Get default key container is not supported for provider '" << L"P" << "'!";
        FAIL();
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 210);
        EXPECT_EQ(e.GetErrorMessage(), L"Get default key container is not supported for provider 'P'!");
    }
    EXPECT_TRUE(recorder.host.Lines().empty());

    try {
        // The second argument becomes the system error number. The "ERR: " prefix ends up in the
        // exception's message as well as in the logged line.
        QelPKI2Exception::ThrowAndLog(204, 6) << "Card " << 3;
        FAIL();
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"ERR: Card 3");
        EXPECT_EQ(e.GetSystemErrorNum(), 6);
    }
    ASSERT_EQ(recorder.host.Lines().size(), 1u);
    EXPECT_EQ(recorder.host.Lines()[0].callback, 9);
    EXPECT_EQ(recorder.host.Lines()[0].text, L"ERR: Card 3");

    recorder.host.Clear();
    // Given the message as an argument, the call logs the full ToString() text, not just the
    // message as the stream form does.
    EXPECT_THROW(QelPKI2Exception::ThrowAndLog(102, L"Wrong language!"), QelPKI2Exception);
    ASSERT_EQ(recorder.host.Lines().size(), 1u);
    EXPECT_EQ(recorder.host.Lines()[0].text,
              L"ERR: QelPKI2Lib::QelPKI2Exception (ErrorNumber: 102, ErrorMessage: 'Wrong language!', "
              L"ErrorDescription: 'Invalid parameter value.')");
}

TEST(LoggingBridge, LevelsPrefixesAndScopes)
{
    InstalledRecorder recorder;
    Log::Warning() << "w";
    {
        // The scope logs its start when made and its exit when destroyed, so the inner block puts
        // both lines ahead of the Dynamic calls.
        auto scope = Log::MakeFuncScope("f.cpp", 12, "F", 5);
        EXPECT_NE(scope, nullptr);
    }
    // Levels 6 and 0 are outside the accepted range: the streamed text is dropped and an error
    // line takes its place.
    Log::Dynamic(6) << "lost";
    Log::Dynamic(0) << "lost";
    const std::vector<PKI2Test::Line> expected = {
        {10, L"WARN: w"},
        {12, L"Debug: Start function F at f.cpp:12"},
        {12, L"Debug: Exit function F"},
        {9, L"ERR: Unexpected level in Log::Dynamic"},
        {9, L"ERR: Unexpected level in Log::Dynamic"},
    };
    ASSERT_EQ(recorder.host.Lines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.host.Lines()[i].callback, expected[i].callback) << i;
        EXPECT_EQ(recorder.host.Lines()[i].text, expected[i].text) << i;
    }
}

TEST(LoggingBridge, LevelGatesStreamsAndScopes)
{
    InstalledRecorder recorder;
    // At level 2 errors pass while info is dropped, and a scope of level 5 is not even created.
    Log::SetLevel(2);
    Log::Info() << "hidden";
    EXPECT_EQ(Log::MakeFuncScope("f.cpp", 1, "F", 5), nullptr);
    Log::Error() << "shown";
    EXPECT_EQ(recorder.host.Texts(), std::vector<std::wstring>{L"ERR: shown"});
}

TEST(LoggingBridge, RefusedCreateIsSilentAndUninstalledLogsNothing)
{
    {
        InstalledRecorder recorder(true);
        Log::Error() << "e";
        { auto scope = Log::MakeFuncScope("f.cpp", 1, "F", 5); }
        EXPECT_TRUE(recorder.host.Lines().empty());
        // One creation attempt serves both the error and the scope; a refusal is not retried, and
        // nothing was created that would need a release.
        EXPECT_EQ(recorder.host.Creates(), 1);
        QelPKI2Lib::Log::InstallLogger(nullptr);
        EXPECT_EQ(recorder.host.Releases(), 0);
    }
    PKI2Test::RecordingHost host;
    // Level 5 would let the error through, so the silence below comes from the host not being
    // installed.
    Log::SetLevel(5);
    Log::Error() << "nobody listens";
    EXPECT_EQ(Log::MakeFuncScope("f.cpp", 1, "F", 5), nullptr);
    EXPECT_TRUE(host.Lines().empty());
    Log::SetLevel(0);
}
