// One file of an update fetched with Qt's network access manager straight
// into the download folder (DownloadTarget): the body is written as it
// arrives, never held whole; a body over the size bound, a transfer that
// stays silent too long or outlasts its deadline is aborted. Redirects are
// not followed: every file comes from the address named. Only a whole body
// of an answer 200 is kept.
#pragma once

#include "DownloadTarget.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class UpdateDownload : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes;
        // Without a byte, and for the whole transfer.
        int stallSeconds;
        int deadlineSeconds;
    };
    // versions.xml up to its reader's bound, every other file up to 1 GiB;
    // 30 s without a byte, 30 min in all.
    static Limits defaults(bool versionsXml);

    UpdateDownload(QNetworkAccessManager& network, const QUrl& url, const QString& path, const Limits& limits,
                   QObject* parent = nullptr);
    ~UpdateDownload() override;

    // `done` follows, also when the target cannot be opened.
    void start();
    // Stops the transfer and removes what was written; no `done` follows.
    void abort();

signals:
    void progress(qlonglong bytesReceived, qlonglong bytesTotal);
    // True when the whole file is at its path.
    void done(bool whole);

private:
    void headersArrived();
    void bytesArrived();
    void transferEnded();
    void fail(const QString& reason);
    void end(bool whole);

    QNetworkAccessManager& network_;
    QUrl url_;
    Limits limits_;
    DownloadTarget target_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    bool ended_ = false;
};
