// The diagnostics command of the title bar and the menu: the maker's own
// diagnostic program for its customer code when it is installed, else the
// provider probe beside the card manager. No wait blocks the GUI thread.
#include "CardManager.h"

#include "cardmanager/BusyIndicator.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/RegistryText.h"
#include "cardmanager/Settings.h"

#include "common/QelLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kMakerCustomerCode = 14913;
constexpr int kProcessWaitMs = 30000;

// The value "Path" of HKEY_LOCAL_MACHINE\Software\Qel\Diagnostic in the
// program's default view; empty when the key or the value is missing.
QString diagnosticFolder()
{
    QString folder;
    readRegistryText(qelwin::HKEY_LOCAL_MACHINE, "Software\\Qel\\Diagnostic", 0, "Path", folder);
    return folder;
}

QString startFailedText(const QString& error)
{
    return QCoreApplication::translate("CardManager", "Failed to start diagnostic program. Error: ") + error;
}

void showStartFailed(const QString& error)
{
    showMessageBox(startFailedText(error), CommonDialog::Close, QCoreApplication::translate("CommonDialog", "Error"));
}

struct ProbeRun {
    bool started = false;
    QString text; // the output, or the error text when it did not start
};

// On a pool thread: the probe with the argument "x", its standard output
// after it ended or after the wait ran out.
ProbeRun runProbeProcess(const QString& program)
{
    ProbeRun run;
    QProcess process;
    process.start(program, {QStringLiteral("x")});
    if (!process.waitForStarted(kProcessWaitMs)) {
        run.text = process.errorString();
        return run;
    }
    run.started = true;
    if (!process.waitForFinished(kProcessWaitMs)) {
        process.kill();
        process.waitForFinished(kProcessWaitMs);
    }
    run.text = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

} // namespace

void CardManager::runDiagnostic()
{
    if (Settings().getCustomerCode() == kMakerCustomerCode) {
        const QString folder = diagnosticFolder();
        if (!folder.isEmpty()) {
            const QString program = QDir(QDir(folder).absolutePath()).filePath(QStringLiteral("QelDiagnostic"));
            auto* process = new QProcess(this);
            connect(process, &QProcess::started, this, [] {
                BusyIndicator* busy = BusyIndicator::instance();
                busy->setMessage(tr("Waiting for the diagnostic application to finish"));
                busy->show();
            });
            connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [process] {
                BusyIndicator::instance()->hide();
                process->deleteLater();
            });
            connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return;
                showStartFailed(process->errorString());
                process->deleteLater();
            });
            process->start(program, QStringList());
            return;
        }
    }
    runProbe();
}

void CardManager::runProbe()
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KeyProvProbe"));
    auto* watcher = new QFutureWatcher<ProbeRun>(this);
    connect(watcher, &QFutureWatcher<ProbeRun>::finished, this, [this, watcher] {
        const ProbeRun run = watcher->result();
        watcher->deleteLater();
        if (run.started)
            showProbeOutput(run.text);
        else
            showStartFailed(run.text);
    });
    watcher->setFuture(QtConcurrent::run(runProbeProcess, program));
}

void CardManager::showProbeOutput(const QString& output)
{
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/QelCommon/QelMessage.qml")));
    if (!component.isReady())
        QelLog::LogWarning() << "selectSlot: component QelMessage.qml not ready!";
    QObject* window = component.create();
    if (!window)
        return;
    window->setProperty("imageType", QStringLiteral("none"));
    window->setProperty("windowTitle", QStringLiteral("KeyProvProbe.exe"));
    window->setProperty("messageText", output);
    QelLog::LogDebug() << "selectSlot: showing QelMessage.qml";
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        connect(quick, SIGNAL(closing(QQuickCloseEvent*)), quick, SLOT(deleteLater()));
        quick->show();
    }
}
