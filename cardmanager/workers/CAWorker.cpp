#include "workers/CAWorker.h"

#include "common/QelLog.h"

void CAWorker::GetCertForKeys(QList<CKeyPair*> keys, bool validOnly)
{
    (void)keys;
    (void)validOnly;
    QelLog::LogDebug() << "GetCertForKeys: Starting in worker thread.";
    emit getCert4CardFinished(QList<CPersonalCert*>(), false);
}
