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

CAWorker::CAWorker() { connect(lookupThread(), &QThread::finished, this, &QObject::deleteLater); }

void CAWorker::GetCertForKeys(LookupKeys keys, bool validOnly)
{
    QelLog::LogDebug() << "GetCertForKeys: Starting in worker thread.";
    QList<CertificateDisplayData> certificates;
    bool successful = false;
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
        request.cancelled = &lookupsCancelled();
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
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        reportCurrentException("GetCertForKeys");
    }
}
