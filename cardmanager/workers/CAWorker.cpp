#include "workers/CAWorker.h"

#include "workers/CardNumber.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/Settings.h"
#include "certmgr/Exceptions.h"
#include "certmgr/GetCert4CardRequest.h"
#include "certmgr/Object.h"
#include "common/QelLog.h"

#include <QThread>

#include <exception>

CAWorker::CAWorker(std::shared_ptr<const std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled))
{
    connect(lookupThread(), &QThread::finished, this, &QObject::deleteLater);
    CommonDialog* common = CommonDialog::instance();
    disconnect(this, &Worker::message, common, nullptr);
    disconnect(this, qOverload<CardManagerException>(&Worker::exceptionThrown), common, nullptr);
    disconnect(this, qOverload<QSharedPointer<qelstd::QelException>>(&Worker::exceptionThrown), common, nullptr);
}

bool CAWorker::cancelled() const { return lookupsCancelled() || (cancelled_ && cancelled_->load()); }

void CAWorker::GetCertForKeys(LookupKeys keys, bool validOnly)
{
    QelLog::LogDebug() << "GetCertForKeys: Starting in worker thread.";
    QList<CertificateDisplayData> certificates;
    bool successful = false;
    if (cancelled()) {
        QelLog::LogDebug() << "GetCertForKeys: cancelled before it started.";
        emit getCert4CardFinished(certificates, false);
        return;
    }
    const QString url = Settings().value(QStringLiteral("Manager/GetCert4CardUrl")).toString();
    if (url.isEmpty()) {
        emit exceptionThrown(CardManagerException(tr("GetCert4CardUrl setting not set")));
        emit getCert4CardFinished(certificates, false);
        return;
    }
    std::exception_ptr failure;
    try {
        QelCertMgrc::GetCert4CardRequest request;
        request.url = url.toStdString();
        request.validOnly = validOnly;
        request.cancelled = [this] { return cancelled(); };
        for (const auto& key : keys) {
            if (!key)
                throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
            request.keys.push_back(key.get());
        }
        const QelCertMgrc::GetCert4CardAnswer answer = request.Send();
        if (answer.statusOk) {
            for (const std::vector<unsigned char>& der : answer.certificates) {
                CertificateDisplayData record;
                record.fillFromDer(ToQByteArray(der));
                certificates.append(record);
            }
            successful = true;
        }
        QelLog::LogDebug() << "GetCert4Keys: operation finished successfully.";
    } catch (...) {
        failure = std::current_exception();
        successful = false;
    }
    emit getCert4CardFinished(certificates, successful);
    if (!failure)
        return;
    if (cancelled()) {
        // Nobody waits for it any more: the log only.
        QelLog::LogDebug() << "GetCertForKeys: cancelled.";
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        reportCurrentException("GetCertForKeys");
    }
}
