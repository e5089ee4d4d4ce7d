// The update dialog's model (QML "cupdate"): shows the offer, has the
// control files fetched off the GUI thread, downloads versions.xml and the
// files its entry names one after the other straight to disk, shows the
// progress in megabytes and hands the installer over at the end.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQuickWindow;
class QelUpdate;
class UpdateDownload;

class UpdateDialogModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString oldVersion READ oldVersion CONSTANT)
    Q_PROPERTY(QString newVersion READ newVersion CONSTANT)
public:
    UpdateDialogModel(QObject* parent, QQmlApplicationEngine* engine);
    // Waits for a control-file download still running (it uses the update
    // object), and aborts the update when the dialog was cancelled during it.
    ~UpdateDialogModel() override;

    // Shows the dialog for `update`, which stays the caller's.
    void runUpdate(QelUpdate* update);
    Q_INVOKABLE void startDownload();

    QString oldVersion() const;
    QString newVersion() const;

signals:
    void closingDialogWithoutUpdate();

public slots:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    // The file at `index_` has arrived whole, or not.
    void finished(bool whole);
    void canceled();

private:
    void controlFilesFetched();
    void startDownloadOneFile();
    void failed();

    QQmlApplicationEngine* engine_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QObject* dialog_ = nullptr;
    QQuickWindow* window_ = nullptr;
    UpdateDownload* download_ = nullptr;
    QelUpdate* update_ = nullptr;
    int index_ = 0;
    // The control files' download on a pool thread, and the update that a
    // cancel during it leaves to abort once it ends.
    QFutureWatcher<bool> controlFiles_;
    QelUpdate* abortWhenFetched_ = nullptr;
};
