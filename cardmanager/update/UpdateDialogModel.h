// The update dialog's model (QML "cupdate"): shows the offer, downloads
// versions.xml and the files its entry names one after the other, shows
// the progress in megabytes and hands the installer over at the end.
#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QQmlApplicationEngine;
class QQuickWindow;
class QelUpdate;

class UpdateDialogModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString oldVersion READ oldVersion CONSTANT)
    Q_PROPERTY(QString newVersion READ newVersion CONSTANT)
public:
    UpdateDialogModel(QObject* parent, QQmlApplicationEngine* engine);

    // Shows the dialog for `update`, which stays the caller's.
    void runUpdate(QelUpdate* update);
    Q_INVOKABLE void startDownload();

    QString oldVersion() const;
    QString newVersion() const;

signals:
    void closingDialogWithoutUpdate();

public slots:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void finished(QNetworkReply* reply);
    void canceled();

private:
    void startDownloadOneFile();
    void failed();
    // Writes the body beside the target and renames it over the target
    // once it is whole; false (logged) when it cannot.
    bool store(const QByteArray& body, const QString& path);

    QQmlApplicationEngine* engine_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QObject* dialog_ = nullptr;
    QQuickWindow* window_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QelUpdate* update_ = nullptr;
    int index_ = 0;
};
