/*
 * Drives Logger, LogDomain and LogScope from the host's side. A test puts a LogCapture or a
 * hand-filled LogCallbacks table on the fixture's domain, makes loggers from that domain, writes
 * through them and then checks which names, lines and releases arrived. The order of these calls
 * matters: a logger works with the table and root name the domain had when the logger was made, so
 * both are set before the loggers meant to see them. LogCapture is read through static functions,
 * and tests that write in several steps clear its lines in between.
 */
#include "common/Logger.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <openssl/err.h>

#include <stdexcept>
#include <string>

using namespace QelCrypt2Lib;
using QelTesting::LogCapture;

namespace {

// GoogleTest builds a new fixture for each test, so a test starts with a domain on which no table
// or root name has been set yet.
class LoggerTest : public ::testing::Test {
protected:
    LogDomain domain;
};

TEST_F(LoggerTest, NamesReachTheHost)
{
    LogCapture capture(domain);
    { Logger logger(domain, L"QelPDFCore.PDFDoc"); }
    { Logger logger(domain, L".Absolute"); }
    // The root name counts for loggers made from here on. A plain name gets it and a dot in front,
    // so "OcspResponse" becomes "QelOcsp2.OcspResponse"; a name with a leading dot loses the dot
    // and stays without the root.
    domain.SetLogRootName(L"QelOcsp2");
    { Logger logger(domain, L"OcspResponse"); }
    { Logger logger(domain, L".QelCrypt2"); }
    { Logger logger(domain, L"Žluťoučký 𝄞"); }
    // 𝄞 lies outside the Basic Multilingual Plane, so it takes a surrogate pair in the char16_t
    // name passed to Create; a conversion that handled units singly would fail here.
    EXPECT_EQ(LogCapture::Created(),
              (std::vector<std::wstring>{L"QelPDFCore.PDFDoc", L"Absolute", L"QelOcsp2.OcspResponse", L"QelCrypt2",
                                         L"QelOcsp2.Žluťoučký 𝄞"}));
    EXPECT_EQ(LogCapture::Releases(), 5);
}

TEST_F(LoggerTest, SilentNamesNeverReachCreate)
{
    LogCapture capture(domain);
    // A lone dot is as silent as an empty name, since nothing is left once the dot is taken off.
    // The cast lets the braced list deduce one element type, which a bare nullptr beside string
    // literals would prevent.
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L"", L"."}) {
        Logger logger(domain, name);
        EXPECT_FALSE(logger.IsErrorEnabled());
        logger.Error(L"dropped");
        logger.ErrorF(L"%ls", L"dropped");
    }
    // A logger made without a domain has no host at all and must still accept a write and drop it.
    Logger unnamed;
    unnamed.Fatal(L"dropped");
    EXPECT_TRUE(LogCapture::Created().empty());
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST_F(LoggerTest, TableWithoutCreateSilencesEveryLogger)
{
    LogCallbacks partial = LogCapture::Table();
    partial.Create = nullptr;
    // FAIL() returns from the function it stands in, which works here because the callback returns
    // void.
    partial.WriteError = [](void*, const char16_t*) { FAIL() << "silent logger wrote"; };
    domain.SetLogCallbacks(&partial);
    Logger logger(domain, L"Any");
    EXPECT_FALSE(logger.IsErrorEnabled());
    logger.Error(L"x");
    logger.ErrorF(L"x");
    EXPECT_FALSE(logger.IsTraceEnabled());
}

TEST_F(LoggerTest, LoggersKeepTheTableTheyWereMadeWith)
{
    Logger before(domain, L"Before");
    LogCapture capture(domain);
    Logger during(domain, L"During");
    // Taking the table off the domain affects loggers made later. "During" still writes through
    // the table it got, while "Before" and "After" were made with none, so "2" is the one line
    // captured.
    domain.SetLogCallbacks(nullptr);
    Logger after(domain, L"After");
    before.Error(L"1");
    during.Error(L"2");
    after.Error(L"3");
    ASSERT_EQ(LogCapture::Lines().size(), 1u);
    EXPECT_EQ(LogCapture::Lines()[0].logger, L"During");
    EXPECT_EQ(LogCapture::Lines()[0].text, L"2");
}

TEST_F(LoggerTest, CreateWithoutHandleIsSilentAndNotReleased)
{
    LogCallbacks table{};
    table.Create = [](const char16_t*, void** handle) {
        *handle = nullptr;
        // Create answers yes here but hands out no handle. The missing handle decides: the logger
        // stays silent although IsErrorEnabled would answer 1, and its destructor must not call
        // Release.
        return 0x101; // low byte 1: yes
    };
    table.Release = [](void*) { FAIL() << "released a null handle"; };
    table.IsErrorEnabled = [](void*) { return 1; };
    domain.SetLogCallbacks(&table);
    Logger logger(domain, L"X");
    EXPECT_FALSE(logger.IsErrorEnabled());
}

TEST_F(LoggerTest, YesIsTheLowByte)
{
    LogCallbacks table{};
    // The handle only has to be non-null; these callbacks do not look at it. Release is left null
    // in this table, so the logger is also destroyed without one.
    table.Create = [](const char16_t*, void** handle) {
        *handle = reinterpret_cast<void*>(1);
        return 1;
    };
    // 0x100 has a low byte of 0 and means no; 0x1FF has a low byte of 0xFF and means yes, so a low
    // byte other than 1 counts too.
    table.IsInfoEnabled = [](void*) { return 0x100; };
    table.IsErrorEnabled = [](void*) { return 0x1FF; };
    domain.SetLogCallbacks(&table);
    Logger logger(domain, L"X");
    EXPECT_FALSE(logger.IsInfoEnabled());
    EXPECT_TRUE(logger.IsErrorEnabled());
    EXPECT_FALSE(logger.IsDebugEnabled()) << "an entry the host does not offer answers no";
}

TEST_F(LoggerTest, PrintfFormsAndTheirLimit)
{
    LogCapture capture(domain);
    Logger logger(domain, L"Fmt");
    // 1023 characters is the longest formatted text that is written whole. One more and the fixed
    // message replaces the text; it is not cut short.
    const std::wstring fits(1023, L'x');
    const std::wstring tooLong(1024, L'y');
    const struct {
        std::wstring argument;
        std::wstring written;
    } cases[] = {
        {L"Sign(Signer:%ls)", L"Sign(Signer:%ls)"},
        {fits, fits},
        {tooLong, L"Message too long."},
        {L"", L"Message too long."},
        {L"€ 𝄞", L"€ 𝄞"},
    };
    // An empty result gives the same fixed message as one that is too long. The first case shows
    // that "%ls" inside an argument is written as it stands and not expanded a second time.
    for (const auto& c : cases) {
        LogCapture::Lines().clear();
        logger.InfoF(L"%ls", c.argument.c_str());
        ASSERT_EQ(LogCapture::Lines().size(), 1u);
        EXPECT_EQ(LogCapture::Lines()[0].text, c.written) << c.argument.size();
    }
    LogCapture::Lines().clear();
    logger.ErrorF(L"%d-%ls", 7, L"a");
    logger.WarningF(L"%d-%ls", 8, L"b");
    logger.DebugF(L"%d-%ls", 9, L"c");
    ASSERT_EQ(LogCapture::Lines().size(), 3u);
    EXPECT_EQ(LogCapture::Lines()[0].level + L" " + LogCapture::Lines()[0].text, L"ERROR 7-a");
    EXPECT_EQ(LogCapture::Lines()[1].level + L" " + LogCapture::Lines()[1].text, L"WARN 8-b");
    EXPECT_EQ(LogCapture::Lines()[2].level + L" " + LogCapture::Lines()[2].text, L"DEBUG 9-c");
}

TEST_F(LoggerTest, PlainWritersKeepLongTextsWhole)
{
    LogCapture capture(domain);
    Logger logger(domain, L"Plain");
    // The plain writers do not format, so the 1023-character limit of the F forms does not apply
    // to them.
    const std::wstring longText(5000, L'z');
    logger.Fatal(longText.c_str());
    logger.Warning(L"w");
    // A null text still produces a line, with empty text.
    logger.Debug(nullptr);
    ASSERT_EQ(LogCapture::Lines().size(), 3u);
    EXPECT_EQ(LogCapture::Lines()[0].text, longText);
    EXPECT_EQ(LogCapture::Lines()[0].level, L"FATAL");
    EXPECT_EQ(LogCapture::Lines()[2].text, L"");
}

TEST_F(LoggerTest, CopiesAskTheHostForTheirOwnHandle)
{
    LogCapture capture(domain);
    domain.SetLogRootName(L"Root");
    {
        Logger original(domain, L"Owner");
        Logger copy(original);
        Logger assigned;
        // Assignment, like copying, calls Create again under the full name. Three handles are then
        // released once each; a shared handle would give fewer Create calls than loggers.
        assigned = original;
        copy.Info(L"from the copy");
        EXPECT_EQ(LogCapture::Created(), (std::vector<std::wstring>{L"Root.Owner", L"Root.Owner", L"Root.Owner"}));
    }
    EXPECT_EQ(LogCapture::Releases(), 3);
    ASSERT_EQ(LogCapture::Lines().size(), 1u);
    EXPECT_EQ(LogCapture::Lines()[0].logger, L"Root.Owner");
}

TEST_F(LoggerTest, OpenSslErrorsAsOneErrorLine)
{
    LogCapture capture(domain);
    Logger logger(domain, L"Ssl");
    // Puts one entry on this thread's OpenSSL error queue; the logger has to write it out and
    // leave the queue empty.
    ERR_raise_data(ERR_LIB_EVP, 100, "test failure");
    logger.ErrorWithOpenSslErrors("Decode: d2i_CMS_bio() failed.");
    EXPECT_EQ(ERR_peek_error(), 0u);
    ASSERT_EQ(LogCapture::Lines().size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(LogCapture::Lines()[0].text.rfind(L"Decode: d2i_CMS_bio() failed. openssl errors:\n", 0), 0u);
    EXPECT_NE(LogCapture::Lines()[0].text.find(L"test failure"), std::wstring::npos);

    LogCapture::Lines().clear();
    logger.ErrorWithOpenSslErrors("");
    EXPECT_TRUE(LogCapture::Lines().empty()) << "nothing to say: no text, no errors";
    // The queue is empty by now, yet a text alone is enough for a line: the heading is written
    // with nothing below it.
    logger.ErrorWithOpenSslErrors("X");
    ASSERT_EQ(LogCapture::Lines().size(), 1u);
    EXPECT_EQ(LogCapture::Lines()[0].text, L"X openssl errors:\n");
}

TEST_F(LoggerTest, ScopesTraceEnterAndExit)
{
    LogCapture capture(domain);
    Logger logger(domain, L"Scope");
    { LogScope scope(logger, "QelCrypt2Lib::X::Done"); }
    // The scope lives inside the try block, so its destructor runs during unwinding, which is what
    // has to produce the "via exception" ending.
    try {
        LogScope scope(logger, "QelCrypt2Lib::X::Throws");
        throw std::runtime_error("x");
    } catch (const std::exception&) {
    }
    std::vector<std::wstring> texts;
    for (const auto& line : LogCapture::Lines())
        texts.push_back(line.level + L" " + line.text);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"DEBUG Enter function QelCrypt2Lib::X::Done",
                                                L"DEBUG Exit function QelCrypt2Lib::X::Done",
                                                L"DEBUG Enter function QelCrypt2Lib::X::Throws",
                                                L"DEBUG Exit function QelCrypt2Lib::X::Throws, via exception"}));
}

} // namespace
