#include "workers/CAWorker.h"

#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CardNumber.h"
#include "workers/CertificateDisplayData.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/Settings.h"
#include "certmgr/Exceptions.h"
#include "certmgr/GetCert4CardRequest.h"
#include "certmgr/Object.h"
#include "common/QelLog.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

CAWorker::CAWorker() { connect(lookupThread(), &QThread::finished, this, &QObject::deleteLater); }

LookupKeys CAWorker::captureKeys(const QList<CKeyPair*>& keyPairs)
{
    LookupKeys keys;
    for (CKeyPair* keyPair : keyPairs) {
        const auto* key = keyPair ? dynamic_cast<const QelCertMgrc::RSAPublicKey*>(keyPair->handle()) : nullptr;
        std::shared_ptr<QelCertMgrc::RSAPublicKey> copy;
        if (key) {
            copy = std::make_shared<QelCertMgrc::RSAPublicKey>();
            if (key->Modulus.HasValue())
                copy->Modulus.SetValue(key->Modulus.GetValue());
            if (key->PublicExponent.HasValue())
                copy->PublicExponent.SetValue(key->PublicExponent.GetValue());
        }
        keys.append(copy);
    }
    return keys;
}

void CAWorker::GetCertForKeys(LookupKeys keys, bool validOnly, QThread* target)
{
    QelLog::LogDebug() << "GetCertForKeys: Starting in worker thread.";
    QList<CPersonalCert*> personalCerts;
    bool successful = false;
    const QString url = Settings().value(QStringLiteral("Manager/GetCert4CardUrl")).toString();
    if (url.isEmpty()) {
        emit exceptionThrown(CardManagerException(tr("GetCert4CardUrl setting not set")));
        emit getCert4CardFinished(personalCerts, false);
        return;
    }
    if (!target)
        target = QCoreApplication::instance()->thread();
    auto holder = std::make_unique<QObject>();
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
                CPersonalCert* certificate = createPersonalCertFromDer(record, ToQByteArray(der));
                certificate->setParent(holder.get());
                personalCerts.append(certificate);
            }
            successful = true;
        }
        QelLog::LogDebug() << "GetCert4Keys: operation finished successfully.";
    } catch (...) {
        failure = std::current_exception();
        successful = false;
    }
    finish(personalCerts, successful, target, std::move(holder));
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        reportCurrentException("GetCertForKeys");
    }
}

void CAWorker::finish(QList<CPersonalCert*> personalCerts, bool successful, QThread* target,
                      std::unique_ptr<QObject> holder)
{
    if (personalCerts.isEmpty()) {
        emit getCert4CardFinished(personalCerts, successful);
        return;
    }
    // The holder takes the certificates along.
    QObject* moved = holder.release();
    moved->moveToThread(target);
    emit getCert4CardFinished(personalCerts, successful);
    // Queued behind the signal's deliveries on that thread: frees what no
    // receiver took, also when the key pair that asked has gone meanwhile.
    QMetaObject::invokeMethod(moved, [moved] { delete moved; }, Qt::QueuedConnection);
}
