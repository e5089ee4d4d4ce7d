// The online certificate lookup for key pairs of the card, on the lookup
// thread (never the card's worker thread: a slow service holds up no card
// operation): the keys' digests go to the service named by the setting
// Manager/GetCert4CardUrl, the certificates it answers with come back as new
// personal-certificate items, moved to the thread of the pair that asked.
#pragma once

#include "model/ModelMetaTypes.h"
#include "workers/Worker.h"

#include <QList>
#include <QMetaType>

#include <memory>

class QThread;

namespace QelCertMgrc {
class RSAPublicKey;
}

// The public keys a lookup asks for, copied from the card's items: the
// worker owns them, the items may go meanwhile. A null entry stands for a
// key pair without RSA public key.
using LookupKeys = QList<std::shared_ptr<const QelCertMgrc::RSAPublicKey>>;

class CAWorker : public Worker {
    Q_OBJECT
public:
    // Ends with the lookup thread, to which its owner moves it.
    CAWorker();

    // Run on the thread of the key pairs (where the model changes them).
    static LookupKeys captureKeys(const QList<CKeyPair*>& keyPairs);

signals:
    // The certificates live on the lookup's target thread, children of a
    // holder there that frees, once the receivers have had the signal, what
    // none of them took (a receiver takes one by setParent(nullptr) or
    // deletes it).
    void getCert4CardFinished(QList<CPersonalCert*> personalCerts, bool successful);

public slots:
    // Always ends with one getCert4CardFinished; a failure is reported
    // after it, and the slot returns normally.
    void GetCertForKeys(LookupKeys keys, bool validOnly, QThread* target);

private:
    void finish(QList<CPersonalCert*> personalCerts, bool successful, QThread* target,
                std::unique_ptr<QObject> holder);
};

Q_DECLARE_METATYPE(LookupKeys)
