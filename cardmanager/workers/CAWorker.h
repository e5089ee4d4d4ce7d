// The online certificate lookup for key pairs of the card, on the worker
// thread. Until the lookup service is reached, every request is answered
// with no certificate and false.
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
    void GetCertForKeys(QList<CKeyPair*> keys, bool validOnly);
};
