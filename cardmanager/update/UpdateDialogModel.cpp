#include "UpdateDialogModel.h"

#include "QelUpdate.h"
#include "UpdateDownload.h"

#include <common/LoggedUrl.h>
#include <common/QelLog.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtConcurrent>

namespace {

std::string Std(const QString& text)
{
    return text.toStdString();
}

} // namespace

UpdateDialogModel::UpdateDialogModel(QObject* parent, QQmlApplicationEngine* engine) : QObject(parent), engine_(engine)
{
    connect(&controlFiles_, &QFutureWatcher<bool>::finished, this, &UpdateDialogModel::controlFilesFetched);
}

UpdateDialogModel::~UpdateDialogModel()
{
    controlFiles_.disconnect(this);
    controlFiles_.waitForFinished();
    if (abortWhenFetched_)
        abortWhenFetched_->AbortUpdate();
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
    if (!update_ || controlFiles_.isRunning()) {
        QelLog::LogError() << "UpdateDialogModel::startDownload() error. Failed to complete the update.";
        failed();
        return;
    }
    // The upgrade library's exchanges take their time: the dialog stays
    // responsive (and can be cancelled) meanwhile.
    QelUpdate* update = update_;
    controlFiles_.setFuture(QtConcurrent::run([update] { return update->DownloadControlFiles(); }));
}

void UpdateDialogModel::controlFilesFetched()
{
    if (abortWhenFetched_) {
        QelUpdate* update = abortWhenFetched_;
        abortWhenFetched_ = nullptr;
        update->AbortUpdate();
        qDebug("UpdateDialogModel::canceled(): qelUpdate abort OK.\n");
        return;
    }
    if (!update_)
        return;
    if (!controlFiles_.result()) {
        QelLog::LogError() << "UpdateDialogModel::startDownload() error. Failed to complete the update.";
        failed();
        return;
    }
    qDebug("UpdateDialogModel::startDownload()\n");
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    index_ = -1;
    startDownloadOneFile();
}

void UpdateDialogModel::startDownloadOneFile()
{
    QelLog::LogDebug() << "UpdateDialogModel::startDownloadOneFile";
    QelLog::LogDebug() << "index=" << index_;
    const QUrl url = update_->GetDownloadedUrl(index_);
    QelLog::LogDebug() << "UpdateDialogModel::startDownloadOneFile() url=" << qelstd::LoggedUrl(Std(url.toString()));
    download_ = new UpdateDownload(*network_, url, update_->GetDownloadedFilePath(index_),
                                   UpdateDownload::defaults(index_ == -1), this);
    connect(download_, &UpdateDownload::progress, this, &UpdateDialogModel::downloadProgress);
    connect(download_, &UpdateDownload::done, this, &UpdateDialogModel::finished);
    download_->start();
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

void UpdateDialogModel::finished(bool whole)
{
    if (download_) {
        download_->deleteLater();
        download_ = nullptr;
    }
    if (!update_)
        return;
    if (!whole) {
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
    if (download_) {
        download_->abort();
        download_->deleteLater();
        download_ = nullptr;
        qDebug("UpdateDialogModel::canceled(): http reply abort OK.\n");
    }
    if (update_ && controlFiles_.isRunning()) {
        // The library is busy on the pool thread: the abort follows its end.
        abortWhenFetched_ = update_;
        update_ = nullptr;
    } else if (update_) {
        update_->AbortUpdate();
        update_ = nullptr;
        qDebug("UpdateDialogModel::canceled(): qelUpdate abort OK.\n");
    }
    emit closingDialogWithoutUpdate();
}
