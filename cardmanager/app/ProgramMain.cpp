#include "ProgramMain.h"

#include "QelMainWindow.h"

#include "cardmanager/CaCertificatesRefresh.h"
#include "cardmanager/CardManagerLog.h"
#include "cardmanager/Distribution.h"
#include "cardmanager/QmlTypes.h"
#include "cardmanager/Resources.h"
#include "cardmanager/Settings.h"

#include "common/QelLog.h"
#include "common/QelX509Ext.h"
#include "platform/FileVersion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>

namespace {

// The version of the program file itself.
void setApplicationVersion()
{
    qelwin::FileVersionInfo version;
    if (!qelwin::ReadFileVersionNote(QCoreApplication::applicationFilePath().toStdString(), version))
        return;
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3.%4").arg(version.file[0]).arg(version.file[1]).arg(version.file[2]).arg(
            version.file[3]));
}

} // namespace

int runCardManager(int argc, char** argv)
{
    // First, before OpenSSL allocates anything: then every block it gives
    // back is wiped (its PEM and PKCS#12 readers leave copies of keys and
    // passwords in blocks they free).
    QEL_OpenSSL_Crypto_Startup();
    QDir plugins(QString::fromLocal8Bit(argc > 0 ? argv[0] : ""));
    for (const char* step : {"..", "..", "plugins"})
        plugins.cd(QLatin1String(step));
    QCoreApplication::addLibraryPath(plugins.absolutePath());

    // Our PKCS#11 module serves its own dialogs' windows from GLib's default
    // main context on a thread of its own. Qt's loop keeps off that context
    // (unless the environment says otherwise), so that those windows' events
    // are never dispatched on this thread.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Qel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("qel.cz"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    setApplicationVersion();
    initCardManagerResources();

    initLogging(true);
    const QStringList distribution = distributionValues();
    QelLog::LogInfo() << QStringLiteral("Distribution parameters: %1")
                             .arg(distributionText(distribution))
                             .toUtf8()
                             .toStdString();

    int exitCode = 0;
    {
        QelMainWindow mainWindow(&app);
        mainWindow.initOpenSSL();
        mainWindow.setQmlPaths(QString::fromLocal8Bit(argc > 0 ? argv[0] : ""));
        registerQmlTypes();
        mainWindow.initLanguage();
        mainWindow.initCommonDialog();
        mainWindow.initBusyIndicator();
        mainWindow.initCardExtensions();
        refreshCaCertificates();

        QCommandLineParser parser;
        const QCommandLineOption pin(QStringLiteral("pin"), QStringLiteral("Show PIN dialog."));
        const QCommandLineOption pinPad(QStringLiteral("pinpad"), QStringLiteral("Show PINPad dialog."));
        const QCommandLineOption certDelWizard(QStringLiteral("CertDelWizard"),
                                               QStringLiteral("Run key removal wizard."),
                                               QStringLiteral("readerName"));
        const QCommandLineOption update(QStringLiteral("update"), QStringLiteral("Check for updates."));
        parser.addOptions({pin, pinPad, certDelWizard, update});

        bool runLoop = true;
        if (!parser.parse(QCoreApplication::arguments())) {
            // The parser's text quotes the arguments: shown as they are.
            QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                            QObject::tr("Application was started with incorrect arguments.") +
                                QStringLiteral("\n\n") + parser.errorText());
            box.setTextFormat(Qt::PlainText);
            box.exec();
            exitCode = -1;
            runLoop = false;
        } else if (parser.isSet(pin)) {
            mainWindow.openPinWindow();
        } else if (parser.isSet(pinPad)) {
            mainWindow.openPinPadWindow();
        } else if (parser.isSet(certDelWizard)) {
            mainWindow.openCertDelWizard(parser.value(certDelWizard).toStdWString());
        } else if (parser.isSet(update)) {
            if (!Settings().isUpdateEnabled() || !mainWindow.checkForUpdate())
                runLoop = false;
            else
                mainWindow.doUpdate(false);
        } else {
            mainWindow.openMainWindow();
        }

        if (runLoop) {
            QCoreApplication::exec();
            if (parser.isSet(pin) && !mainWindow.printPinResult())
                exitCode = -1;
        }
        mainWindow.shutdown();
    }
    return exitCode;
}
