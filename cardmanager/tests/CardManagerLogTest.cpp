/*
 * Checks when logging writes to a file and how each kind of exception is worded. The ini tests
 * write a setting, call initLogging, log a line and then look at the folder and the ini file. The
 * logger is shared by the whole process, so it is set to null to close the file and leave nothing
 * behind. The remaining tests compare captured log lines and description texts.
 */
#include "LogLines.h"
#include "ProgramDataFixture.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/CardManagerLog.h"
#include "cardmanager/PKIParserException.h"
#include "cardmanager/Settings.h"
#include "certmgr/Exceptions.h"
#include "platform/IniFile.h"

#include <filesystem>

namespace {

using InitLoggingTest = ProgramDataFixture;

TEST_F(InitLoggingTest, LogLevelZeroInstallsNoFileLogger)
{
    WriteIni("[Minidriver]\nLogLevel=0\n");
    // Kept to show that a disabled log leaves the ini file untouched, with no log path recorded in
    // it.
    const std::string before = ReadIni();
    initLogging(true);
    QelLog::LogError() << "dropped";
    EXPECT_EQ(QelLog::LevelAll, QelLog::GetLogLevel());
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/Tarnel.log"));
    EXPECT_EQ(before, ReadIni());
    QelLog::SetLogger(nullptr);
}

TEST_F(InitLoggingTest, EnabledLogGoesBesideTheIniFileAndIsRecorded)
{
    WriteIni("[Minidriver]\nLogLevel=4\n");
    initLogging(true);
    QelLog::LogInfo() << "setLanguage: jazyk cs už byl nastavený p?edtím.";
    QelLog::SetLogger(nullptr); // closes the file
    const std::string log = Folder() + "/Tarnel.log";
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_NE(std::string::npos, ReadFile(log).find("jazyk cs už byl nastavený p?edtím."));
    Tarnel::Core::IniFile ini;
    ASSERT_TRUE(ini.LoadFile(IniPath()));
    // The path is written back to a section other than the one the level is read from.
    EXPECT_EQ(log, ini.GetLongString("Global", "LogFile", ""));

    // Not allowed by the caller: no logger even with the setting.
    std::filesystem::remove(log);
    initLogging(false);
    QelLog::LogError() << "dropped";
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST(ExceptionLogTest, OneLinePerExceptionKind)
{
    // Captures the lines as pairs of level and text; the last argument of each call is the level
    // expected back.
    LogLines log;
    logMgrcException("setReader", QelCertMgrc::Exceptions::NotAuthorized(1, L"wrong", 160, 0), 2);
    logMgrcException("load", QelCertMgrc::Exceptions::CardError(7, L"x", 0x101), 3);
    logMgrcException("other", qelstd::StdLibException(100, L"past the end"), 2);
    logCardManagerException("import", CardManagerException(QStringLiteral("Soubor nelze číst.")), 2);
    logPKIParserException("parse", CardMgrQelPKIParser::PKIParserException(107), 2);

    const auto lines = log.Lines();
    ASSERT_EQ(5u, lines.size()) << log.Dump();
    EXPECT_EQ(2, lines[0].first);
    // The code passed in as 160 is printed in hex, as 0xA0.
    EXPECT_EQ(0u, lines[0].second.find("setReader: Cryptoki error occured. (CK_RV: 0xA0. Description: "))
        << lines[0].second;
    EXPECT_EQ(3, lines[1].first);
    EXPECT_NE(std::string::npos, lines[1].second.find("(CK_RV: 0x101. "));
    EXPECT_EQ("other: QelCertMgrc library threw an exception. (Error number: 100. Message: past the end. "
              "Description: Out of bounds.)",
              lines[2].second);
    EXPECT_EQ("import: CardManagerException caught. (Description: Soubor nelze číst.)", lines[3].second);
    EXPECT_EQ(0u, lines[4].second.find("parse: CardMgrQelPKIParser exception caught. (Error number: 107. "
                                       "System error: "));
    EXPECT_NE(std::string::npos, lines[4].second.find("Description: ASN.1 decoding error.)"));
}

TEST(CardManagerExceptionTest, DescriptionsOfTheDerivedKinds)
{
    EXPECT_EQ(QStringLiteral("plain"), AlgorithmNotSupportedException(QStringLiteral("plain")).GetDescription());
    EXPECT_EQ(QStringLiteral("Function was invoked with an invalid argument.\n\nFunction name: f()\n"
                             "Parameter name: p\n\nmsg"),
              ArgumentException(QStringLiteral("msg"), QStringLiteral("f()"), QStringLiteral("p")).GetDescription());
    // The function name given as second argument doesn't appear in the description, unlike the one
    // of ArgumentException above.
    EXPECT_EQ(QStringLiteral("Operation in the OpenSSL library failed.\nMessage: m"),
              OpenSSLException(QStringLiteral("m"), QStringLiteral("EVP_DigestUpdate")).GetDescription());
}

} // namespace
