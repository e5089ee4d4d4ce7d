/*
 * Checks the translations at two levels. The catalogue tests turn the compiled en, cs and sk files
 * back into XML with lconvert, collect the message keys by context, and compare them with fixed
 * counts, with each other and with the qsTr calls in the QML documents. The translator tests
 * switch the language of the running program through translator_ and look at the texts shown, the
 * signal sent and the language id stored in the ini file. The first group looks at keys only; the
 * wording is checked in the second.
 */
#include "QmlShell.h"

#include "platform/IniFile.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <map>
#include <set>

namespace {

using Catalogue = std::map<QString, std::set<QString>>; // context -> keys

// A compiled catalogue read back through lconvert.
Catalogue ReadBack(const std::string& qm, const std::string& scratch)
{
    // The name is the same for each call, so with a shared scratch folder a later call replaces
    // the earlier result.
    const std::string ts = scratch + "/back.ts";
    const std::string command = "lconvert -i '" + qm + "' -of ts -o '" + ts + "'";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    QFile file(QString::fromStdString(ts));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    Catalogue catalogue;
    QXmlStreamReader xml(&file);
    QString context;
    // In the TS format a context's name comes before its messages, so the last name read belongs
    // to each source that follows. The set holds a source text once, even if the context has it in
    // several messages.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            catalogue[context].insert(xml.readElementText());
    }
    // A parse error also ends the loop, so without this check a broken file would pass for a short
    // catalogue.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return catalogue;
}

// The numbers count different source texts per context and add up to 557. Whoever adds a message
// to the catalogues has to raise its context's number here and the total in the test below.
const std::map<QString, size_t>& ExpectedCounts()
{
    // One text each of CCertificate, CKeyCertPair and QObject is still to
    // be added to the catalogues: 557 of 560 messages.
    static const std::map<QString, size_t> counts = {
        {"BusyIndicator", 1}, {"CAWorker", 1}, {"CAuthCert", 4}, {"CCardInfo", 23}, {"CCertificate", 16},
        {"CContainer", 2}, {"CDataFile", 7}, {"CKeyCertPair", 5}, {"CKeyPair", 9}, {"CModel", 44},
        {"CPKIObject", 1}, {"CPersonalCert", 5}, {"CardManager", 15}, {"CommonDialog", 1}, {"PKCSWorker", 38},
        {"QObject", 32}, {"Worker", 4}, {"QelAuditLogWindow", 3}, {"QelAuthCertView", 26},
        {"QelCardInfoView", 22}, {"QelCertDelConfirm", 16}, {"QelCertDelList", 11}, {"QelCertDelSelect", 11},
        {"QelDataFileView", 11}, {"QelDialogAbout", 6}, {"QelDialogChooseFile", 1}, {"QelDialogChooseReader", 2},
        {"QelDialogPassword", 4}, {"QelDialogSettings", 24}, {"QelDialogWindow", 4}, {"QelEmptyView", 1},
        {"QelLanguageToggle", 3}, {"QelLeftColumnToggle", 12}, {"QelLogEnabledWarningWindow", 3},
        {"QelMenuBarWin", 5}, {"QelMessage", 1}, {"QelPINChange", 3}, {"QelPINInitialize", 14},
        {"QelPINLogin", 6}, {"QelPINPadWindow", 17}, {"QelPINUnlock", 11}, {"QelPartnerCertView", 26},
        {"QelPersonalCertView", 61}, {"QelPkcsFileView", 4}, {"QelRightColumn", 10}, {"QelSecureFileView", 10},
        {"QelStatusBar", 2}, {"QelTitleBarNoFrame", 5}, {"QelTwoColumnView", 2}, {"QelUpdateDialog", 6},
        {"main", 2}, {"main2", 1}, {"main_CertDelWizard", 3},
    };
    return counts;
}

TEST(CatalogueTest, EveryLanguageHoldsTheSameMessagesPerContext)
{
    TestSupport::TempDir scratch;
    // Filled by the first language, en, so cs and sk are measured against it. Equal counts alone
    // would not reveal one key replaced by another; comparing the sets does.
    Catalogue reference;
    for (const char* language : {"en", "cs", "sk"}) {
        const Catalogue catalogue =
            ReadBack(std::string(QEL_BINARY_DIR) + "/cardmanager/i18n/" + language + ".qm", scratch.Path());
        size_t total = 0;
        std::map<QString, size_t> counts;
        for (const auto& [context, keys] : catalogue) {
            counts[context] = keys.size();
            total += keys.size();
        }
        // Comparing whole maps also catches a context that is missing or new, not only a wrong
        // number.
        EXPECT_EQ(ExpectedCounts(), counts) << language;
        EXPECT_EQ(557u, total) << language;
        if (reference.empty())
            reference = catalogue;
        EXPECT_EQ(reference, catalogue) << language;
    }
}

TEST(CatalogueTest, EveryQsTrKeyOfTheDocumentsResolvesInAllThree)
{
    TestSupport::TempDir scratch;
    std::map<std::string, Catalogue> catalogues;
    for (const char* language : {"en", "cs", "sk"})
        catalogues[language] =
            ReadBack(std::string(QEL_BINARY_DIR) + "/cardmanager/i18n/" + language + ".qm", scratch.Path());
    // Matches a call whose only argument is one double-quoted literal, and captures the text
    // between the quotes: qsTr("YES") gives YES. The second alternative takes a backslash together
    // with the next character, so an escaped quote does not end the match.
    const QRegularExpression qsTr(QStringLiteral("qsTr\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
    int keys = 0;
    QDirIterator it(QStringLiteral(QEL_SOURCE_DIR "/cardmanager/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // qsTr uses the document's file name without its extension as the context, so
        // QelDialogAbout.qml looks its texts up under QelDialogAbout.
        const QString context = it.fileInfo().completeBaseName();
        auto matches = qsTr.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const QString key = matches.next().captured(1);
            ++keys;
            // The index operator creates an empty set for an unknown context, so a document
            // without one fails with a count of 0 instead of throwing. This is why the catalogues
            // are not const here.
            for (auto& [language, catalogue] : catalogues)
                EXPECT_EQ(1u, catalogue[context].count(key))
                    << language << ": " << context.toStdString() << " / " << key.toStdString();
        }
    }
    // Guards against an empty pass: with a wrong folder or a pattern that matches nothing, the
    // loops above would check nothing and succeed.
    EXPECT_GT(keys, 20);
}

using TranslatorTest = QmlShellFixture;

TEST_F(TranslatorTest, SwitchingTranslatesClassAndDocumentTexts)
{
    // Czech comes back at the end, which tests the return to a language already used and leaves it
    // active for the check after the loop.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"cs", "Chyba", "Probíhá operace"},
        {"sk", "Chyba", "Prebieha operácia"},
        {"en", "Error", "Operation in progress"},
        {"cs", "Chyba", "Probíhá operace"},
    };
    for (const auto& [code, error, busy] : cases) {
        translator_->setLanguage(code);
        EXPECT_EQ(code, translator_->getLanguage());
        // tr() looks the text up at the moment of the call, whereas the window title on the next
        // line comes from an instance that exists across the switches and so has to follow them.
        EXPECT_EQ(error, CommonDialog::tr("Error")) << code.toStdString();
        EXPECT_EQ(busy, BusyIndicator::instance()->windowTitle()) << code.toStdString();
    }
    EXPECT_EQ(QStringLiteral("ANO"), QCoreApplication::translate("QelDialogWindow", "YES"));
}

// The PIN-pad notices in English, as the reader's user reads them.
TEST_F(TranslatorTest, PinPadNoticesInEnglish)
{
    // These keys are identifiers, not English sentences, so English needs its catalogue as well:
    // translate() hands back the key itself when it finds no entry, and the user would read
    // "PINPadLogin_title".
    const std::vector<std::pair<const char*, QString>> cases = {
        {"PINPadLogin_title", "Enter PIN"},
        {"PINPadLogin_text", "Type PIN on the PIN-pad reader."},
        {"PINPadLoginPUK_title", "Enter PUK"},
        {"PINPadLoginPUK_text", "Type PUK on the PIN-pad reader."},
        {"PINPadLoginSecureStorage_title", "Enter PIN for the protected repository"},
        {"PINPadLoginSecureStorage_text", "Type PIN for the protected repository on the PIN-pad reader."},
        {"PINPadChangePin_title", "PIN Change"},
        {"PINPadChangePin_text",
         "At first, type current PIN on the PIN-pad reader. After that, type your new PIN twice."},
        {"PINPadUnlockPin_title", "Unblock PIN"},
        {"PINPadUnlockPin_text",
         "At first, type the card PUK on the PIN-pad reader. After that, type your new PIN twice."},
        {"PINPadInitPin_title", "PIN initialization"},
        {"PINPadInitPin_text", "Choose your PIN on the PIN-pad reader"},
        {"PINPadInitPuk_title", "PUK initialization"},
        {"PINPadInitPuk_text", "Choose your PUK on the PIN-pad reader"},
        {"PINPadInitSecureStoragePin_title", "Protected repository PIN initialization"},
        {"PINPadInitSecureStoragePin_text", "Choose your protected repository PIN on the PIN-pad reader"},
    };
    translator_->setLanguage("en");
    for (const auto& [key, english] : cases)
        EXPECT_EQ(english, QCoreApplication::translate("QelPINPadWindow", key)) << key;
}

TEST_F(TranslatorTest, SameLanguageWritesNothingAndSendsNoSignal)
{
    // The real switch happens before the file is noted and the signal connected, so whatever is
    // seen afterwards comes from the repeated call.
    translator_->setLanguage(QStringLiteral("sk"));
    const std::string before = ReadIni();
    int emitted = 0;
    QObject::connect(translator_, &QelTranslator::languageChanged, [&emitted] { ++emitted; });
    translator_->setLanguage(QStringLiteral("sk"));
    EXPECT_EQ(0, emitted);
    EXPECT_EQ(before, ReadIni());
}

TEST_F(TranslatorTest, AnUnknownLanguageIsStoredAsEnglishAndShowsEnglish)
{
    // Starting from Czech makes the next call a real change and shows that no Czech text is left
    // behind.
    translator_->setLanguage(QStringLiteral("cs"));
    int emitted = 0;
    QObject::connect(translator_, &QelTranslator::languageChanged, [&emitted] { ++emitted; });
    translator_->setLanguage(QStringLiteral("de"));
    EXPECT_EQ(1, emitted);
    // The translator still reports the code it was given, while the file gets 1033, the id for
    // English.
    EXPECT_EQ(QStringLiteral("de"), translator_->getLanguage());
    Tarnel::Core::IniFile ini;
    ASSERT_TRUE(ini.LoadFile(IniPath()));
    EXPECT_EQ(1033, ini.GetInt("Global", "LangID", -1));
    // The key differs from its English text, "Diagnostic" against "Diagnostics", so the result
    // proves that the English catalogue is loaded. With no catalogue the key would come back
    // unchanged, as "Storno" would on the next line.
    EXPECT_EQ(QStringLiteral("Diagnostics"), QObject::tr("Diagnostic"));
    EXPECT_EQ(QStringLiteral("CANCEL"), QCoreApplication::translate("QelDialogWindow", "Storno"));
}

} // namespace
