/*
 * Sets up the QML engine step by step, then opens one program mode by placing the objects its
 * document reads in the engine's root context before that document is loaded. In the main mode
 * with updates enabled, the update check runs on a pool thread first, and its end leads either to
 * the update dialog or straight to the reader selection. update_ carries the offer from the check
 * to the dialog and stays null when there is none. shutdown stops the background threads while the
 * engine still exists; the destructor then removes windows, models and engine in that order.
 */
#include "QelMainWindow.h"

#include "model/CModel.h"
#include "CardManager.h"

#include "workers/WorkerThread.h"

#include "cardmanager/BusyIndicator.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/Distribution.h"

#include "QelUpdate.h"
#include "UpdateDialogModel.h"

#include "certmgr/ext/InitMgrcExt.h"
#include "common/QelLog.h"
#include "common/QelX509Ext.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace {

// Found where the dynamic loader looks for libraries.
const wchar_t kPkcs11Module[] = L"libQelTarnelPkcs11.so";

} // namespace

// Both objects keep or use the address of engine_, which is declared before them and so is already
// constructed here.
QelMainWindow::QelMainWindow(QApplication* app)
    : QMainWindow(nullptr), cardManager_(std::make_unique<CardManager>(app, &engine_)),
      updateDialogModel_(std::make_unique<UpdateDialogModel>(nullptr, &engine_))
{
}

QelMainWindow::~QelMainWindow()
{
    // The windows go before the objects their bindings read.
    const QList<QObject*> windows = engine_.rootObjects();
    // rootObjects returns a list by value, so deleting the windows does not disturb the iteration.
    qDeleteAll(windows);
    updateDialogModel_.reset();
    cardManager_.reset();
}

void QelMainWindow::initOpenSSL()
{
    QelLog::LogInfo() << "initOpenSSL: start";
    OpenSSL_add_all_algorithms();
    QEL_X509Ext_AddAll();
}

void QelMainWindow::setQmlPaths(const QString& programPath)
{
    QDir dir(programPath);
    // The first step drops the program's file name: /opt/qel/bin/app becomes /opt/qel/bin, then
    // /opt/qel, /opt/qel/Resources and /opt/qel/Resources/qml. A cd to a directory that does not
    // exist leaves dir unchanged, and the next step goes on from there.
    for (const char* step : {"..", "..", "Resources", "qml"})
        dir.cd(QLatin1String(step));
    engine_.addImportPath(dir.absolutePath());
    engine_.addPluginPath(dir.absolutePath());
}

void QelMainWindow::initLanguage()
{
    translator_.setFolderAndLanguage(settings_.getLanguageCode(), QStringLiteral(":/i18n"));
    engine_.rootContext()->setContextProperty(QStringLiteral("qelTr"), &translator_);
}

void QelMainWindow::initCommonDialog() { CommonDialog::instance()->init(&engine_, &translator_); }

void QelMainWindow::initBusyIndicator() { BusyIndicator::instance()->setEngine(&engine_); }

void QelMainWindow::initCardExtensions() { QelCertMgrc::InitMgrcExt(); }

void QelMainWindow::openMainWindow()
{
    QelLog::LogInfo() << "openMainWindow: opening main window";
    cardManager_->loadModule(kPkcs11Module);
    QQmlContext* context = engine_.rootContext();
    context->setContextProperty(QStringLiteral("cmodel"), cardManager_->model());
    context->setContextProperty(QStringLiteral("cmanager"), cardManager_.get());
    context->setContextProperty(QStringLiteral("cversion"), programVersionText());
    engine_.load(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    if (settings_.isUpdateEnabled()) {
        // Connected before setFuture, so the finished signal cannot be missed even when the check
        // ends at once. It arrives through this thread's event loop, and the reader selection
        // waits for it.
        if (!connect(&updateWatcher_, &QFutureWatcher<bool>::finished, this, &QelMainWindow::updateCheckFinished))
            qDebug("Failed to connect watcher.");
        updateFuture_ = QtConcurrent::run([this] { return checkForUpdate(); });
        updateWatcher_.setFuture(updateFuture_);
    } else {
        cardManager_->selectReader(true);
    }
}

void QelMainWindow::openPinWindow()
{
    QelLog::LogInfo() << "openPinWindow: opening pin window";
    // Both PIN modes load the same document; this flag in the model is what tells them apart.
    cardManager_->model()->setPinPad(false);
    engine_.rootContext()->setContextProperty(QStringLiteral("cmodel"), cardManager_->model());
    engine_.load(QUrl(QStringLiteral("qrc:/qml/main2.qml")));
}

void QelMainWindow::openPinPadWindow()
{
    cardManager_->model()->setPinPad(true);
    engine_.rootContext()->setContextProperty(QStringLiteral("cmodel"), cardManager_->model());
    engine_.load(QUrl(QStringLiteral("qrc:/qml/main2.qml")));
}

void QelMainWindow::openCertDelWizard(const std::wstring& readerName)
{
    QelLog::LogInfo() << "openCertDelWizard: opening CertDelWizard window";
    cardManager_->loadModule(kPkcs11Module);
    QQmlContext* context = engine_.rootContext();
    context->setContextProperty(QStringLiteral("cmodel"), cardManager_->model());
    context->setContextProperty(QStringLiteral("cmanager"), cardManager_.get());
    engine_.load(QUrl(QStringLiteral("qrc:/qml/main_CertDelWizard.qml")));
    // Comes after the load because a signal is not kept for later listeners: loadingFinished for
    // an unknown name would otherwise be emitted before the document exists.
    cardManager_->selectReaderByName(readerName);
}

void QelMainWindow::openDocument(const char* url)
{
    QQmlComponent component(&engine_, QUrl(QLatin1String(url)));
    if (!component.isReady())
        qWarning("%s", qPrintable(component.errorString()));
    QObject* object = component.create(engine_.rootContext());
    // When the component is not ready, create returns null, the cast yields null and the delete
    // does nothing, so a broken document costs only a warning.
    if (auto* window = qobject_cast<QQuickWindow*>(object)) {
        // The window has no other owner and deletes itself, deferred because it is still handling
        // its close event.
        connect(window, SIGNAL(closing(QQuickCloseEvent*)), window, SLOT(deleteLater()));
        window->show();
    } else {
        delete object;
    }
}

void QelMainWindow::openSettings() { openDocument("qrc:/qml/QelCommon/QelDialogSettings.qml"); }

void QelMainWindow::openAbout() { openDocument("qrc:/qml/QelCommon/QelDialogAbout.qml"); }

void QelMainWindow::closeApp() { QCoreApplication::quit(); }

bool QelMainWindow::printPinResult()
{
    CModel* model = cardManager_->model();
    if (!model->pinEntered())
        return false;
    // The conversion must precede the wipe of the model's PIN, its source.
    std::string text = qelwin::WideToUtf8Lossy(model->enteredPin());
    model->wipeEnteredPin();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    qelwin::SecureWipe(text);
    return true;
}

// Each path that returns false also resets update_, because updateCheckFinished looks at update_
// and not at the returned value.
bool QelMainWindow::checkForUpdate()
{
    if (!isWindows10OrLater()) {
        QelLog::LogError() << "QelUpdate - unsupported OS version.";
        update_.reset();
        return false;
    }
    update_ = std::make_unique<QelUpdate>();
    if (!update_->PrepareUpdate()) {
        QelLog::LogError() << "QelUpdate - failed to prepare update.";
        update_.reset();
        return false;
    }
    // Asked before needToUpdate, so a busy update counts as no offer even if a newer version is
    // waiting.
    if (update_->updateBusy()) {
        QelLog::LogInfo() << "QelUpdate - Update is Busy.";
        update_.reset();
        return false;
    }
    if (update_->needToUpdate()) {
        QelLog::LogInfo() << "QelUpdate - Update in progress.";
        return true;
    }
    QelLog::LogInfo() << "QelUpdate - Update is not needed.";
    update_.reset();
    return false;
}

void QelMainWindow::updateCheckFinished()
{
    QelLog::LogDebug() << "QelMainWindow::updateCheckFinished() BEGIN";
    if (update_ && update_->needToUpdate()) {
        doUpdate(true);
    } else {
        update_.reset();
        cardManager_->selectReader(true);
    }
    QelLog::LogDebug() << "QelMainWindow::updateCheckFinished() END";
}

void QelMainWindow::doUpdate(bool selectReaderOnClose)
{
    QelLog::LogInfo() << "QelMainWindow::doUpdate(): opening update window";
    QQmlContext* context = engine_.rootContext();
    context->setContextProperty(QStringLiteral("cmodel"), cardManager_->model());
    context->setContextProperty(QStringLiteral("cupdate"), updateDialogModel_.get());
    // The update mode passes false: it has loaded no PKCS#11 module, so closing the dialog must
    // not start a reader selection.
    if (selectReaderOnClose &&
        !connect(updateDialogModel_.get(), &UpdateDialogModel::closingDialogWithoutUpdate, this,
                 &QelMainWindow::closingUpdateDialog))
        qDebug("Failed to connect closing signal for update dialog.");
    // update_ remains the owner; it must be set on entry and must not be reset while the dialog
    // works with it.
    updateDialogModel_->runUpdate(update_.get());
}

void QelMainWindow::closingUpdateDialog()
{
    QelLog::LogInfo() << "closingUpdateDialog";
    cardManager_->selectReader(true);
}

void QelMainWindow::shutdown()
{
    // The busy window was made with engine_, but its owner is a singleton that outlives this
    // object, so the window has to go here.
    BusyIndicator::instance()->releaseWindow();
    stopLookupThread();
    stopWorkerThread(workerThread());
    EVP_cleanup();
}
