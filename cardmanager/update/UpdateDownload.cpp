#include "UpdateDownload.h"

#include "VersionsXml.h"

#include <common/LoggedUrl.h>
#include <common/QelLog.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

UpdateDownload::Limits UpdateDownload::defaults(bool versionsXml)
{
    return Limits{versionsXml ? VersionsXml::kMaxFileSize : qint64(1) << 30, 30, 30 * 60};
}

UpdateDownload::UpdateDownload(QNetworkAccessManager& network, const QUrl& url, const QString& path,
                               const Limits& limits, QObject* parent)
    : QObject(parent), network_(network), url_(url), limits_(limits), target_(path)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("The download did not end within %1 s.").arg(limits_.deadlineSeconds));
    });
}

UpdateDownload::~UpdateDownload()
{
    ended_ = true;
    if (reply_) {
        reply_->abort();
        reply_->deleteLater();
    }
}

void UpdateDownload::start()
{
    if (!target_.open()) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to open output file '"
                           << target_.path().toStdString() << "'.";
        QMetaObject::invokeMethod(
            this, [this] {
                if (!ended_)
                    end(false);
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(limits_.stallSeconds * 1000);
    reply_ = network_.get(request);
    // Qt holds at most this much between two reads.
    reply_->setReadBufferSize(qint64(1) << 20);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateDownload::headersArrived);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownload::bytesArrived);
    connect(reply_, &QNetworkReply::downloadProgress, this, &UpdateDownload::progress);
    connect(reply_, &QNetworkReply::finished, this, &UpdateDownload::transferEnded);
    deadline_.start(limits_.deadlineSeconds * 1000);
}

void UpdateDownload::abort()
{
    ended_ = true;
    deadline_.stop();
    if (reply_) {
        reply_->abort();
        reply_->deleteLater();
    }
    target_.discard();
}

void UpdateDownload::headersArrived()
{
    const QVariant announced = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    if (announced.isValid() && announced.toLongLong() > limits_.maxBytes)
        fail(QStringLiteral("The file announces %1 bytes, more than %2.")
                 .arg(announced.toLongLong())
                 .arg(limits_.maxBytes));
}

void UpdateDownload::bytesArrived()
{
    if (ended_ || !reply_)
        return;
    const qint64 available = reply_->bytesAvailable();
    if (available <= 0)
        return;
    if (available > limits_.maxBytes - target_.written()) {
        fail(QStringLiteral("The file is larger than %1 bytes.").arg(limits_.maxBytes));
        return;
    }
    const QByteArray chunk = reply_->read(available);
    if (!target_.write(chunk.constData(), chunk.size())) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to write result to the file '"
                           << target_.path().toStdString() << "'.";
        abort();
        end(false);
    }
}

void UpdateDownload::transferEnded()
{
    if (ended_ || !reply_)
        return;
    QNetworkReply* reply = reply_;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug("ERROR!");
        qDebug("%s", qelstd::LoggedText(reply->errorString().toStdString()).c_str());
        fail(reply->errorString());
        return;
    }
    bytesArrived();
    if (ended_)
        return;
    deadline_.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    qDebug("%s", qPrintable(reply->header(QNetworkRequest::ContentTypeHeader).toString()));
    qDebug("%s", qPrintable(reply->header(QNetworkRequest::LastModifiedHeader).toDateTime().toString()));
    qDebug("%s", qPrintable(announced.toString()));
    qDebug("%d", status);
    qDebug("%s", qPrintable(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    QelLog::LogDebug() << "UpdateDialogModel::finished() Downloading from URL: '" << qelstd::LoggedUrl(url_.toString().toStdString()) << "'";
    reply_ = nullptr;
    reply->deleteLater();
    const qint64 size = target_.written();
    if (size == 0) {
        QelLog::LogError() << "QELUPGR_Download() error. Returned zero size.";
        target_.discard();
        end(false);
        return;
    }
    // Only a whole file of a successful answer is kept.
    if (status != 200 || (announced.isValid() && announced.toLongLong() != size)) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Incomplete download (status " << status << ", "
                           << size << " bytes).";
        target_.discard();
        end(false);
        return;
    }
    QelLog::LogInfo() << "UpdateDialogModel::finished() Downloading finished. Size " << size << " bytes.";
    if (!target_.commit()) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to write result to the file '"
                           << target_.path().toStdString() << "'.";
        end(false);
        return;
    }
    end(true);
}

void UpdateDownload::fail(const QString& reason)
{
    if (ended_)
        return;
    // Qt's error texts name the address with its credentials.
    QelLog::LogError() << "UpdateDialogModel::finished() ERROR! '" << qelstd::LoggedText(reason.toStdString()) << "'";
    abort();
    end(false);
}

void UpdateDownload::end(bool whole)
{
    ended_ = true;
    deadline_.stop();
    emit done(whole);
}
