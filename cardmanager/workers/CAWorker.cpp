#include "workers/CAWorker.h"

#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CardNumber.h"
#include "workers/CertificateDisplayData.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/Settings.h"
#include "certmgr/Exceptions.h"
#include "certmgr/GetCert4CardRequest.h"
#include "certmgr/Object.h"
#include "common/QelLog.h"

#include <QCoreApplication>
#include <QThread>

void CAWorker::GetCertForKeys(QList<CKeyPair*> keys, bool validOnly)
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
    // The items are handed to the key pairs' side, where they are used.
    QThread* target = !keys.isEmpty() && keys.first() ? keys.first()->thread() : QCoreApplication::instance()->thread();
    try {
        QelCertMgrc::GetCert4CardRequest request;
        request.url = url.toStdString();
        request.validOnly = validOnly;
        for (CKeyPair* keyPair : keys) {
            const auto* key = keyPair ? dynamic_cast<const QelCertMgrc::RSAPublicKey*>(keyPair->handle()) : nullptr;
            if (!key)
                throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
            request.keys.push_back(key);
        }
        const QelCertMgrc::GetCert4CardAnswer answer = request.Send();
        if (answer.statusOk) {
            for (const std::vector<unsigned char>& der : answer.certificates) {
                CertificateDisplayData record;
                CPersonalCert* certificate = createPersonalCertFromDer(record, ToQByteArray(der));
                certificate->moveToThread(target);
                personalCerts.append(certificate);
            }
            successful = true;
        }
        QelLog::LogDebug() << "GetCert4Keys: operation finished successfully.";
        emit getCert4CardFinished(personalCerts, successful);
    } catch (...) {
        emit getCert4CardFinished(personalCerts, false);
        reportCurrentException("GetCertForKeys");
    }
}
