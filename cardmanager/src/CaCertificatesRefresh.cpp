#include "cardmanager/CaCertificatesRefresh.h"

#include "cardmanager/Settings.h"
#include "common/LoggedUrl.h"
#include "common/QelLog.h"
#include "core/QelSig1File.h"
#include "platform/ReplacingFile.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSharedPointer>
#include <QTimer>

namespace {

const char kUrlKey[] = "CACertificates/URL";
const char kLastModifiedKey[] = "CACertificates/Last-Modified";
// The exchange's bounds, as the product's other HTTP clients have them: the
// whole exchange and a silence each 180 s; the body no longer than the
// list's readers take.
constexpr int kExchangeMs = 180 * 1000;
constexpr qint64 kMaxListBytes = static_cast<qint64>(Tarnel::Core::QelSig1File::kMaxFileSize);

void logTooLarge()
{
    QelLog::LogError() << "The CA certificates list is larger than " << kMaxListBytes << " bytes";
}

void storeList(QNetworkReply* reply, const QString& iniPath)
{
    // The last bytes may come with the end of the transfer.
    if (reply->bytesAvailable() > kMaxListBytes) {
        logTooLarge();
        return;
    }
    const QByteArray body = reply->readAll();
    // The old list stays in place until the new one is wholly written.
    qelwin::ReplacingFile file(
        QFile::encodeName(QFileInfo(iniPath).absoluteDir().filePath(QStringLiteral("CA_Certificates.oxb")))
            .toStdString(),
        qelwin::ReplaceOptions::OfOpenedFile());
    if (!file.Open()) {
        QelLog::LogError() << "Failed to open CA certificates file.";
        return;
    }
    if (!file.Write(body.constData(), static_cast<size_t>(body.size())) || !file.Commit()) {
        QelLog::LogError() << "Failed to write CA certificates file";
        return;
    }
    Settings().setValue(QLatin1String(kLastModifiedKey), QString::fromUtf8(reply->rawHeader("Last-Modified")));
    QelLog::LogInfo() << "CA certificates file successfully downloaded";
}

void handleAnswer(QNetworkReply* reply, const QString& iniPath)
{
    if (reply->error() != QNetworkReply::NoError) {
        // Qt's error text names the address with its credentials.
        QelLog::LogError() << qelstd::LoggedText(
            QStringLiteral("HTTP GET failed: %1").arg(reply->errorString()).toUtf8().toStdString());
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 304)
        QelLog::LogInfo() << "CACertificates file was not modified";
    else if (status == 200)
        storeList(reply, iniPath);
    else
        QelLog::LogError() << QStringLiteral("CACertificates HTTP status code %1").arg(status).toStdString();
}

} // namespace

void refreshCaCertificates()
{
    Settings settings;
    const QString url = settings.value(QLatin1String(kUrlKey)).toString();
    if (url.isEmpty()) {
        QelLog::LogError() << "Couldn't get CACertificates file download URL in the config file";
        return;
    }
    QNetworkRequest request;
    const QString lastModified = settings.value(QLatin1String(kLastModifiedKey)).toString();
    if (!lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", lastModified.toUtf8());
    request.setUrl(QUrl(url, QUrl::TolerantMode));

    // The handler holds the manager; it is deleted by deferred deletion once
    // the handler has let it go, never inside the handler.
    QSharedPointer<QNetworkAccessManager> manager(new QNetworkAccessManager, &QObject::deleteLater);
    request.setTransferTimeout(kExchangeMs);
    QNetworkReply* reply = manager->get(request);
    // A body past the bound (announced, or held so far) aborts the transfer:
    // the answer is then a failure.
    const auto bound = [reply] {
        if (reply->isFinished() ||
            std::max(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), reply->bytesAvailable()) <=
                kMaxListBytes)
            return;
        logTooLarge();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, bound);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, bound);
    QTimer::singleShot(kExchangeMs, reply, [reply] {
        if (reply->isFinished())
            return;
        QelLog::LogError() << "The CA certificates list did not arrive within " << kExchangeMs / 1000 << " s";
        reply->abort();
    });
    const QString iniPath = settings.fileName();
    QObject::connect(reply, &QNetworkReply::finished, [manager, reply, iniPath]() mutable {
        handleAnswer(reply, iniPath);
        manager.reset();
    });
}
