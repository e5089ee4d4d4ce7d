#include "UpdateDialogModel.h"

#include "QelUpdate.h"

#include <common/QelLog.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSaveFile>

namespace {

std::string Std(const QString& text)
{
    return text.toStdString();
}

} // namespace

UpdateDialogModel::UpdateDialogModel(QObject* parent, QQmlApplicationEngine* engine) : QObject(parent), engine_(engine)
{
}

QString UpdateDialogModel::oldVersion() const { return update_ ? update_->currentVersion() : QString(); }

QString UpdateDialogModel::newVersion() const { return update_ ? update_->newVersion() : QString(); }

void UpdateDialogModel::runUpdate(QelUpdate* update)
{
    QelLog::LogDebug() << "UpdateDialogModel::runUpdate";
    update_ = update;
    QQmlComponent component(engine_, QUrl(QStringLiteral("qrc:/qml/QelUpdate/QelUpdateDialog.qml")));
    if (!component.isReady()) {
        QelLog::LogError() << "UpdateDialogModel::runUpdate() ERR " << Std(component.errorString());
        qWarning("%s", qPrintable(component.errorString()));
    }
    dialog_ = component.create();
    if (!dialog_)
        return;
    if (!connect(dialog_, SIGNAL(canceled()), this, SLOT(canceled())))
        qDebug("UpdateDialogModel::runUpdate() failed to connect 'canceled()'\n");
    window_ = qobject_cast<QQuickWindow*>(dialog_);
    if (window_)
        window_->show();
}

void UpdateDialogModel::failed()
{
    if (dialog_)
        QMetaObject::invokeMethod(dialog_, "onError");
}

void UpdateDialogModel::startDownload()
{
    QelLog::LogDebug() << "UpdateDialogModel::startDownload";
    if (!update_ || !update_->DownloadControlFiles()) {
        QelLog::LogError() << "UpdateDialogModel::startDownload() error. Failed to complete the update.";
        failed();
        return;
    }
    qDebug("UpdateDialogModel::startDownload()\n");
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        if (!connect(network_, &QNetworkAccessManager::finished, this, &UpdateDialogModel::finished))
            qDebug("UpdateDialogModel::startDownload() failed to connect 'finished()'\n");
    }
    index_ = -1;
    startDownloadOneFile();
}

void UpdateDialogModel::startDownloadOneFile()
{
    QelLog::LogDebug() << "UpdateDialogModel::startDownloadOneFile";
    QelLog::LogDebug() << "index=" << index_;
    const QUrl url = update_->GetDownloadedUrl(index_);
    QelLog::LogDebug() << "UpdateDialogModel::startDownloadOneFile() url=" << Std(url.toString());
    QNetworkRequest request(url);
    // Redirects are not followed: every file comes from the address named.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    reply_ = network_->get(request);
    if (!connect(reply_, &QNetworkReply::downloadProgress, this, &UpdateDialogModel::downloadProgress))
        qDebug("UpdateDialogModel::startDownload() failed to connect 'downloadProgress()'\n");
    QelLog::LogDebug() << "UpdateDialogModel::startDownloadOneFile() END";
}

void UpdateDialogModel::downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    qDebug("UpdateDialogModel::downloadProgress(%lld/%lld)\n", bytesReceived, bytesTotal);
    const qlonglong received = bytesReceived / 1048576;
    const qlonglong total = bytesTotal / 1048576;
    const QString text = total > 0 ? QStringLiteral("%1/%2 MB").arg(received).arg(total)
                                   : QStringLiteral("%1 MB").arg(received);
    if (dialog_)
        QMetaObject::invokeMethod(dialog_, "onProgress", Q_ARG(QVariant, text));
}

bool UpdateDialogModel::store(const QByteArray& body, const QString& path)
{
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to open output file '" << Std(path)
                           << "'.";
        return false;
    }
    if (file.write(body) != body.size() || !file.commit()) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to write result to the file '"
                           << Std(path) << "'.";
        return false;
    }
    return true;
}

void UpdateDialogModel::finished(QNetworkReply* reply)
{
    if (reply != reply_) {
        // A download that was aborted.
        reply->deleteLater();
        return;
    }
    reply_ = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug("ERROR!");
        qDebug("%s", qPrintable(reply->errorString()));
        QelLog::LogError() << "UpdateDialogModel::finished() ERROR! '" << Std(reply->errorString()) << "'";
        reply->deleteLater();
        failed();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug("%s", qPrintable(reply->header(QNetworkRequest::ContentTypeHeader).toString()));
    qDebug("%s", qPrintable(reply->header(QNetworkRequest::LastModifiedHeader).toDateTime().toString()));
    qDebug("%s", qPrintable(reply->header(QNetworkRequest::ContentLengthHeader).toString()));
    qDebug("%d", status);
    qDebug("%s", qPrintable(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    QelLog::LogDebug() << "UpdateDialogModel::finished() Downloading from URL: '"
                       << Std(update_->GetDownloadedUrl(index_).toString()) << "'";
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (body.isEmpty()) {
        QelLog::LogError() << "QELUPGR_Download() error. Returned zero size.";
        failed();
        return;
    }
    // Only a whole file of a successful answer is kept.
    if (status != 200 || (announced.isValid() && announced.toLongLong() != body.size())) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Incomplete download (status " << status << ", "
                           << body.size() << " bytes).";
        failed();
        return;
    }
    const QString path = update_->GetDownloadedFilePath(index_);
    QelLog::LogInfo() << "UpdateDialogModel::finished() Downloading finished. Size " << body.size() << " bytes.";
    if (!store(body, path)) {
        failed();
        return;
    }
    if (index_ == -1) {
        if (!update_->LoadVersionsXml()) {
            QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to parse 'versions.xml'.";
            failed();
            return;
        }
        if (!update_->SelectInstaller()) {
            QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to find installer in 'versions.xml'.";
            failed();
            return;
        }
        if (!update_->CheckNewVersionAgainstVersionsXml()) {
            failed();
            return;
        }
    }
    if (index_ < update_->GetDownloadCount() - 1) {
        ++index_;
        startDownloadOneFile();
        return;
    }
    if (!update_->ExecuteUpdate()) {
        QelLog::LogError() << "UpdateDialogModel::finished() error. Failed to complete the update.";
        failed();
        return;
    }
    if (window_)
        window_->close();
    if (update_->terminateApp())
        QCoreApplication::quit();
    else
        emit closingDialogWithoutUpdate();
}

void UpdateDialogModel::canceled()
{
    QelLog::LogError() << "UpdateDialogModel::canceled()";
    qDebug("UpdateDialogModel::canceled()\n");
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->abort();
        reply->deleteLater();
        qDebug("UpdateDialogModel::canceled(): http reply abort OK.\n");
    }
    if (update_) {
        update_->AbortUpdate();
        update_ = nullptr;
        qDebug("UpdateDialogModel::canceled(): qelUpdate abort OK.\n");
    }
    emit closingDialogWithoutUpdate();
}
