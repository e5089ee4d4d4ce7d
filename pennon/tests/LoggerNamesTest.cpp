// The names under which the loggers of the PDF engine, the crypto library
// and the PAdES library reach the host, and the length bound of formatted
// lines.
#include <pades/PadesLogging.h>

#include <crypt2/CryptLogging.h>
#include <logcapture/LogCapture.h>
#include <pdfcore/Logger.h>

#include <gtest/gtest.h>

#include <functional>

using QelTesting::LogCapture;

namespace {

// Checks the names and lines that reach the host's log callbacks from three libraries. LogCapture
// supplies the callback table and records both the names asked for and the lines written. A test
// installs the table in a library, then makes a logger, since the host is asked for the name when
// the logger is constructed. The tables and the engine's name prefix outlive a single logger, so
// TearDown resets them after each test.
class LoggerNamesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QelPDFCoreLib::PDFCoreInitializeLogging(nullptr, nullptr);
        // The prefix has a reset of its own; a root name left over from one test could otherwise
        // appear before the names of the next.
        QelPDFCoreLib::SetLogRootName(nullptr);
        QelCrypt2Lib::InitializeLogging(nullptr);
        QelPades2Lib::SetLoggingCallbacks(nullptr);
    }

    // The name the host's Create received for a logger made by `make`, or
    // "<none>" when it was not asked.
    static std::wstring CreatedName(const std::function<void()>& make)
    {
        // Clearing first makes sure that the last recorded name comes from this call and not from
        // an earlier logger.
        LogCapture::Created().clear();
        make();
        return LogCapture::Created().empty() ? L"<none>" : LogCapture::Created().back();
    }
};

TEST_F(LoggerNamesTest, EachLibraryNamesItsLoggers)
{
    const QelCrypt2Lib::LogCallbacks table = LogCapture::Table();
    QelPDFCoreLib::PDFCoreInitializeLogging(&table, nullptr);
    QelCrypt2Lib::InitializeLogging(&table);
    QelPades2Lib::SetLoggingCallbacks(&table);

    // A leading dot means the name is taken without the library's prefix: the pades name .Sub
    // becomes Sub, while SignerPades becomes QelPades2.SignerPades. When nothing is left, as with
    // a lone dot, the host is not asked at all. The engine adds no prefix of its own here, because
    // none has been set yet.
    const struct {
        const char* library;
        const wchar_t* name;
        const wchar_t* full;
    } cases[] = {
        {"pdf", L"QelPDFCore.PDFDoc", L"QelPDFCore.PDFDoc"},
        {"pdf", L".Sub", L"Sub"},
        {"pdf", L".", L"<none>"},
        {"crypt", L"X509Certificate", L"QelCrypt2.X509Certificate"},
        {"crypt", L".QelCrypt2", L"QelCrypt2"},
        {"crypt", L"", L"<none>"},
        {"pades", L"SignerPades", L"QelPades2.SignerPades"},
        {"pades", L"SignerPadesBasic", L"QelPades2.SignerPadesBasic"},
        {"pades", L"SignerPadesBES", L"QelPades2.SignerPadesBES"},
        {"pades", L"SignerDocTimeStamp", L"QelPades2.SignerDocTimeStamp"},
        {"pades", L"SignedPdf", L"QelPades2.SignedPdf"},
        {"pades", L"SignedPadesBase", L"QelPades2.SignedPadesBase"},
        {"pades", L"SignatureDocTimeStamp", L"QelPades2.SignatureDocTimeStamp"},
        {"pades", L"SignaturePadesBasic", L"QelPades2.SignaturePadesBasic"},
        {"pades", L"SignaturePadesBESBase", L"QelPades2.SignaturePadesBESBase"},
        {"pades", L"SignaturePadesBES", L"QelPades2.SignaturePadesBES"},
        {"pades", L"VersionLogger", L"QelPades2.VersionLogger"},
        {"pades", L".Sub", L"Sub"},
        {"pades", L".", L"<none>"},
    };
    for (const auto& c : cases) {
        const std::string library = c.library;
        // The logger lives only within its branch; constructing it is all that is needed for the
        // host to be asked.
        const std::wstring created = CreatedName([&] {
            if (library == "pdf")
                QelPDFCoreLib::Logger logger(c.name);
            else if (library == "crypt")
                QelCrypt2Lib::Logger logger(QelCrypt2Lib::CryptLogDomain(), c.name);
            else
                QelPades2Lib::Logger logger(c.name);
        });
        EXPECT_EQ(created, c.full) << c.library;
    }

    // A prefix of the engine goes before its names; an empty one keeps it.
    QelPDFCoreLib::PDFCoreInitializeLogging(&table, L"Root");
    QelPDFCoreLib::PDFCoreInitializeLogging(&table, L"");
    // Root survived the second initialization with an empty prefix, so Sub becomes Root.Sub. The
    // leading dot in the next check bypasses this prefix too.
    EXPECT_EQ(CreatedName([] { QelPDFCoreLib::Logger logger(L"Sub"); }), L"Root.Sub");
    EXPECT_EQ(CreatedName([] { QelPDFCoreLib::Logger logger(L".Sub"); }), L"Sub");

    // Without a table no logger asks the host.
    QelPades2Lib::SetLoggingCallbacks(nullptr);
    EXPECT_EQ(CreatedName([] { QelPades2Lib::Logger logger(L"SignerPades"); }), L"<none>");
}

TEST_F(LoggerNamesTest, FormattedLineOfMoreThan1023CharactersIsTooLong)
{
    LogCapture capture(QelPades2Lib::PadesLogDomain());
    QelPades2Lib::SetLoggingCallbacks(nullptr);
    const QelCrypt2Lib::LogCallbacks table = LogCapture::Table();
    QelPades2Lib::SetLoggingCallbacks(&table);
    QelPades2Lib::Logger logger(L"SignerPades");
    // The two lengths sit on either side of the bound: 1023 characters pass whole, 1024 is the
    // first length refused.
    const std::wstring fits(1023, L'x');
    const std::wstring tooLong(1024, L'x');
    logger.DebugF(L"%ls", fits.c_str());
    logger.DebugF(L"%ls", tooLong.c_str());
    logger.ErrorF(L"%ls", tooLong.c_str());
    const auto lines = capture.LinesOf(L"QelPades2.SignerPades");
    // A line that is too long is replaced and not dropped, so three calls still give three lines.
    // The replacement keeps the level of its call, as the ERROR of the last one shows. The count
    // is asserted first because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, fits);
    EXPECT_EQ(lines[1].text, L"Message too long.");
    EXPECT_EQ(lines[2].text, L"Message too long.");
    EXPECT_EQ(lines[2].level, L"ERROR");
}

TEST_F(LoggerNamesTest, VersionLoggerWritesTwoDebugLinesOnlyWhenDebugIsOn)
{
    // With level 4 the debug lines are withheld and with level 5 they are written.
    LogCapture capture(QelPades2Lib::PadesLogDomain(), 4);
    const QelCrypt2Lib::LogCallbacks quiet = LogCapture::Table(4);
    QelPades2Lib::SetLoggingCallbacks(&quiet);
    QelPades2Lib::VersionLogger().Write();
    EXPECT_TRUE(capture.LinesOf(L"QelPades2.VersionLogger").empty());

    const QelCrypt2Lib::LogCallbacks loud = LogCapture::Table(5);
    QelPades2Lib::SetLoggingCallbacks(&loud);
    QelPades2Lib::VersionLogger().Write();
    // The same capture covers both writes, and it was empty after the first, so these two lines
    // come from the second.
    const auto lines = capture.LinesOf(L"QelPades2.VersionLogger");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, L"Version info ...");
    // The version text itself begins with Version:, so the word stands twice in the logged line.
    EXPECT_EQ(lines[1].text, L"Version: " + QelPades2Lib::GetVersionText());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; what follows Revision: is left open.
    EXPECT_EQ(QelPades2Lib::GetVersionText().rfind(L"Version:v2.10.14.0,Revision:", 0), 0u);
}

} // namespace
