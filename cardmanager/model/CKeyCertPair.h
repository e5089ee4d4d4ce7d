// A key pair of the card with the certificate that belongs to it (from the
// card, or from the online lookup), its validity, how useful it still is,
// and its deletion.
#pragma once

#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "model/LookupReport.h"
#include "model/ModelMetaTypes.h"
#include "workers/CAWorker.h"
#include "workers/PKCSWorker.h"

#include "cardmanager/QmlTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class PKCS11Interface;

class CKeyCertPair : public QObject {
    Q_OBJECT
    Q_PROPERTY(CKeyPair* keyPair READ keyPair WRITE setKeyPair NOTIFY keyPairChanged)
    Q_PROPERTY(CPersonalCert* certificate READ certificate WRITE setCertificate NOTIFY certificateChanged)
    Q_PROPERTY(QString certValidity READ certValidity NOTIFY certValidityChanged)
    Q_PROPERTY(int usefulnessScore READ usefulnessScore NOTIFY usefulnessScoreChanged)
    Q_PROPERTY(QString containerName READ containerName NOTIFY containerInfoChanged)
    Q_PROPERTY(QString containerCreationTime READ containerCreationTime NOTIFY containerInfoChanged)
    Q_PROPERTY(bool certGotOnline READ certGotOnline CONSTANT)

public:
    enum Validity { Unknown = 0, Valid = 1, Expired = 2, Invalidated = 3 };

    explicit CKeyCertPair(QObject* parent = nullptr);
    ~CKeyCertPair() override;

    CKeyPair* keyPair() const { return keyPair_; }
    void setKeyPair(CKeyPair* keyPair);
    CPersonalCert* certificate() const { return certificate_; }
    // A certificate without card object belongs to the pair from then on.
    void setCertificate(CPersonalCert* certificate);
    QString certValidity() const;
    int validity() const { return validity_; }
    int usefulnessScore() const;
    QString containerName() const;
    QString containerCreationTime() const;
    bool certGotOnline() const { return certGotOnline_; }
    // Stores the facade and tells both workers.
    void setFacade(PKCS11Interface* facade);
    CAWorker* lookupWorker() const { return lookup_; }

    // Without the service (no address) the pair asks it nothing: only the
    // certificate's own validity period counts.
    void setLookupAvailable(bool available) { lookupAvailable_ = available; }
    // Where the lookups' failures are told: shared by the pairs of one
    // action, so that they are told once (a pair of its own otherwise).
    void setLookupReport(std::shared_ptr<LookupReport> report);

    void GetCertOnline();
    void CheckCertValidity();

    // A deletion asked for whose answer has not come yet.
    bool removalPending() const { return removalPending_; }

    Q_INVOKABLE void deleteKeyCertPair();
    Q_INVOKABLE void deleteCert();

signals:
    void keyPairChanged();
    void certificateChanged();
    void certValidityChanged();
    void GetCertForKeys(QList<CKeyPair*> keys, bool validOnly);
    // GetCertForKeys as the lookup worker gets it.
    void lookupRequested(LookupKeys keys, bool validOnly);
    void PkcsInterfaceChanged(PKCS11Interface* pkcs);
    void removalRequested(QList<QelCertMgrc::Object*> objList, QString message);
    void usefulnessScoreChanged();
    void containerInfoChanged();
    void removalFinished(OperationResult::Result result);

public slots:
    // The lookup's answers; a certificate that answers the retrieval
    // becomes the pair's item.
    void checkCertValidityFinished(QList<CertificateDisplayData> certificates, bool success);
    void getCertOnlineFinished(QList<CertificateDisplayData> certificates, bool success);
    void removalInWorkerThreadFinished(OperationResult::Result result);

private slots:
    void certRemoved();
    void requestLookup(QList<CKeyPair*> keys, bool validOnly);
    // Tells usefulnessScoreChanged when the score is no longer the one told.
    void scoreInputChanged();

private:
    void setValidity(int validity);
    void lookupFailed(const QString& text);
    // Drops the certificate (deleted when it has no card object).
    void releaseCertificate();
    // A lookup's only certificate for this pair's key, or null.
    const CertificateDisplayData* answerFor(const QList<CertificateDisplayData>& certificates) const;

    // The model's items: the pair may outlive them (a list a window still
    // holds when the card is read again or taken away).
    QPointer<CKeyPair> keyPair_;
    QPointer<CPersonalCert> certificate_;
    PKCS11Interface* facade_ = nullptr;
    int validity_ = Unknown;
    // Set when the pair goes: its lookups still queued or under way end
    // without an answer.
    std::shared_ptr<std::atomic<bool>> lookupCancelled_;
    std::shared_ptr<LookupReport> lookupReport_;
    // Gone once the worker thread has finished.
    QPointer<CAWorker> lookup_;
    QPointer<PKCSWorker> worker_;
    bool certGotOnline_ = false;
    bool lookupAvailable_ = true;
    bool removalPending_ = false;
    int toldScore_ = 0;
};
