// The one object that holds the card manager's QML engine and what the QML
// documents reach through context properties. It opens the QML window of
// each program mode and runs the start-up update check on the global thread
// pool. The widget itself is never shown.
#pragma once

#include "cardmanager/QelTranslator.h"
#include "cardmanager/Settings.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QQmlApplicationEngine>

#include <memory>
#include <string>

class CardManager;
class QApplication;
class QelUpdate;
class UpdateDialogModel;

class QelMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QelMainWindow(QApplication* app);
    ~QelMainWindow() override;

    void initOpenSSL();
    void setQmlPaths(const QString& programPath);
    void initLanguage();
    void initCommonDialog();
    void initBusyIndicator();
    void initCardExtensions();

    void openMainWindow();
    void openPinWindow();
    void openPinPadWindow();
    void openCertDelWizard(const std::wstring& readerName);
    // Writes the entered PIN to standard output (nothing else, no line end)
    // and wipes every copy; false when none was entered.
    bool printPinResult();
    // The update check (on a pool thread at start, or directly in the update
    // mode): true when an update is offered, keeping its QelUpdate.
    bool checkForUpdate();
    // Shows the update dialog for the offered update; with
    // `selectReaderOnClose` a refused update goes on to the reader selection.
    void doUpdate(bool selectReaderOnClose);
    void shutdown();

    QQmlApplicationEngine* engine() { return &engine_; }
    CardManager* cardManager() const { return cardManager_.get(); }

private slots:
    void openSettings();
    void openAbout();
    void closeApp();
    void updateCheckFinished();
    void closingUpdateDialog();

private:
    void openDocument(const char* url);

    // The translator is declared first so that it is destroyed last: the
    // engine's windows bind every text to it ("qelTr") until they are gone.
    QelTranslator translator_;
    QQmlApplicationEngine engine_;
    Settings settings_;
    std::unique_ptr<QelUpdate> update_;
    QFutureWatcher<bool> updateWatcher_;
    QFuture<bool> updateFuture_;
    std::unique_ptr<CardManager> cardManager_;
    std::unique_ptr<UpdateDialogModel> updateDialogModel_;
};
