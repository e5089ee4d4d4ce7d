// The online certificate lookup for key pairs of the card, on the worker
// thread: the keys' digests go to the service named by the setting
// Manager/GetCert4CardUrl, the certificates it answers with come back as new
// personal-certificate items, moved to the thread of the key pairs.
#pragma once

#include "model/ModelMetaTypes.h"
#include "workers/Worker.h"

#include <QList>

class CAWorker : public Worker {
    Q_OBJECT
public:
    CAWorker() = default;

signals:
    void getCert4CardFinished(QList<CPersonalCert*> personalCerts, bool successful);

public slots:
    // Always ends with one getCert4CardFinished; a failure is reported
    // after it, and the slot returns normally.
    void GetCertForKeys(QList<CKeyPair*> keys, bool validOnly);
};
