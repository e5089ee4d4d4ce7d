// The online certificate lookup for key pairs of the card, on the lookup
// thread (never the card's worker thread: a slow service holds up no card
// operation): the keys' digests go to the service named by the setting
// Manager/GetCert4CardUrl, the certificates it answers with come back as
// their display records, from which the pair that asked makes its items.
#pragma once

#include "workers/CertificateDisplayData.h"
#include "workers/Worker.h"

#include <QList>
#include <QMetaType>

#include <atomic>
#include <memory>

namespace QelCertMgrc {
class RSAPublicKey;
}

// The public keys a lookup asks for, copied from the card's items: the
// worker owns them, the items may go meanwhile. A null entry stands for a
// key pair without RSA public key.
using LookupKeys = QList<std::shared_ptr<const QelCertMgrc::RSAPublicKey>>;

// Its failures go to its owner (the signals message and exceptionThrown),
// not to the common dialog: the owner knows whether anybody still waits
// for them and how they are told.
class CAWorker : public Worker {
    Q_OBJECT
public:
    // Ends with the lookup thread, to which its owner moves it. Once
    // `cancelled` is set (by the owner that goes) or the lookups end, a
    // lookup asked for does not start, one under way stops, and neither
    // reports a failure.
    explicit CAWorker(std::shared_ptr<const std::atomic<bool>> cancelled = nullptr);

signals:
    // The answer's certificates, each read into its display record (without
    // facade and key identifier).
    void getCert4CardFinished(QList<CertificateDisplayData> certificates, bool successful);

public slots:
    // Always ends with one getCert4CardFinished; a failure is reported
    // after it, and the slot returns normally.
    void GetCertForKeys(LookupKeys keys, bool validOnly);

private:
    bool cancelled() const;

    std::shared_ptr<const std::atomic<bool>> cancelled_;
};

Q_DECLARE_METATYPE(LookupKeys)
Q_DECLARE_METATYPE(CertificateDisplayData)
