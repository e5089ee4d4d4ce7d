/*
 * Joins one key of the card with its certificate, asks an online lookup for a missing certificate
 * or its validity, and deletes both. GetCertOnline and CheckCertValidity connect their answer slot
 * to the lookup worker and emit GetCertForKeys; requestLookup copies the keys, and the queued
 * lookupRequested takes them to the lookup thread. The answer slot disconnects itself, then sets
 * the certificate or the validity. Deletion runs through a second worker. The key pair, the
 * certificate and the lookup settings have to be in place before GetCertOnline is called.
 */
#include "model/CKeyCertPair.h"

#include "model/CertificateItemBuilders.h"
#include "workers/CAWorker.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Object.h"
#include "common/QelLog.h"

#include <memory>

namespace {

constexpr const char* kSource = "model\\CKeyCertPair";

// The public keys of the key pairs, copied on the items' thread (where the
// model changes them): the lookup owns the copies, the items may go
// meanwhile. A key pair without RSA public key gives a null entry.
LookupKeys lookupKeys(const QList<CKeyPair*>& keyPairs)
{
    LookupKeys keys;
    for (CKeyPair* keyPair : keyPairs) {
        // The cast also gives null for a missing handle and for an object of another class, so
        // these cases end as the same null entry.
        const auto* key = keyPair ? dynamic_cast<const QelCertMgrc::RSAPublicKey*>(keyPair->handle()) : nullptr;
        std::shared_ptr<QelCertMgrc::RSAPublicKey> copy;
        if (key) {
            copy = std::make_shared<QelCertMgrc::RSAPublicKey>();
            // A part without a value stays unset in the copy; GetValue is called only where there
            // is one.
            if (key->Modulus.HasValue())
                copy->Modulus.SetValue(key->Modulus.GetValue());
            if (key->PublicExponent.HasValue())
                copy->PublicExponent.SetValue(key->PublicExponent.GetValue());
        }
        // Appended for a null copy too, so the result keeps the length and order of the input: if
        // the second of three key pairs has no RSA key, entry 1 is null and entry 2 still belongs
        // to the third.
        keys.append(copy);
    }
    return keys;
}

} // namespace

CKeyCertPair::CKeyCertPair(QObject* parent)
    : QObject(parent), lookupCancelled_(std::make_shared<std::atomic<bool>>(false)),
      lookupReport_(std::make_shared<LookupReport>()), lookup_(new CAWorker(lookupCancelled_)),
      worker_(new PKCSWorker)
{
    // Qt refuses to move an object that has a parent, so both workers are created without one and
    // the destructor has to see to their deletion.
    lookup_->moveToThread(lookupThread());
    // The lookup's failures come here (only while the pair is there).
    connect(lookup_, qOverload<QSharedPointer<qelstd::QelException>>(&Worker::exceptionThrown), this,
            [this](QSharedPointer<qelstd::QelException> e) { lookupFailed(e ? exceptionText(*e) : QString()); });
    connect(lookup_, qOverload<CardManagerException>(&Worker::exceptionThrown), this,
            [this](CardManagerException e) { lookupFailed(e.GetDescription()); });
    // A message from the worker counts as a failure as well; only its text goes on to the report,
    // the icon type and the title are dropped.
    connect(lookup_, &Worker::message, this,
            [this](QString text, CommonDialog::IconType, QString) { lookupFailed(text); });
    // The keys are copied where the signal is emitted, on the items' thread;
    // the worker never reads the items.
    connect(this, &CKeyCertPair::GetCertForKeys, this, &CKeyCertPair::requestLookup, Qt::DirectConnection);
    connect(this, &CKeyCertPair::lookupRequested, lookup_, &CAWorker::GetCertForKeys, Qt::QueuedConnection);
    connect(this, &CKeyCertPair::PkcsInterfaceChanged, lookup_, &Worker::setPKCS11Interface);
    worker_->moveToThread(workerThread());
    connect(this, &CKeyCertPair::PkcsInterfaceChanged, worker_, &Worker::setPKCS11Interface);
    connect(this, &CKeyCertPair::removalRequested, worker_, &PKCSWorker::deleteObjects);
    // Connected before removalFinished below, and slots run in the order of connection: whoever
    // hears removalFinished already finds removalPending false.
    connect(worker_, &PKCSWorker::deleteObjectsFinished, this, &CKeyCertPair::removalInWorkerThreadFinished);
    connect(worker_, &PKCSWorker::deleteObjectsFinished, this, &CKeyCertPair::removalFinished);
    // The score follows the certificate and its validity, and without a
    // certificate the key pair and its container's time; a change of the
    // score is told (the wizard groups the pairs again then).
    for (void (CKeyCertPair::*changed)() : {&CKeyCertPair::certificateChanged, &CKeyCertPair::certValidityChanged,
                                             &CKeyCertPair::keyPairChanged, &CKeyCertPair::containerInfoChanged})
        connect(this, changed, this, &CKeyCertPair::scoreInputChanged);
}

// Compares with the last score told, which starts at 0. A new pair that gets a certificate not yet
// checked scores 0 as well, so nothing is emitted.
void CKeyCertPair::scoreInputChanged()
{
    const int score = usefulnessScore();
    if (score == toldScore_)
        return;
    // Stored before the signal, so a slot that causes another change is compared with the new
    // score.
    toldScore_ = score;
    emit usefulnessScoreChanged();
}

CKeyCertPair::~CKeyCertPair()
{
    *lookupCancelled_ = true;
    releaseCertificate();
    emit certificateChanged();
    // Each worker lives on another thread, so it is deleted by that thread's event loop and never
    // in the middle of a call it is running.
    if (lookup_)
        lookup_->deleteLater();
    if (worker_)
        worker_->deleteLater();
}

void CKeyCertPair::requestLookup(QList<CKeyPair*> keys, bool validOnly)
{
    emit lookupRequested(lookupKeys(keys), validOnly);
}

// A null report is ignored, so lookupReport_ always points to a report and lookupFailed can use it
// unchecked.
void CKeyCertPair::setLookupReport(std::shared_ptr<LookupReport> report)
{
    if (report)
        lookupReport_ = std::move(report);
}

void CKeyCertPair::lookupFailed(const QString& text) { lookupReport_->failed(text); }

void CKeyCertPair::setFacade(PKCS11Interface* facade)
{
    facade_ = facade;
    emit PkcsInterfaceChanged(facade);
}

void CKeyCertPair::setKeyPair(CKeyPair* keyPair)
{
    if (keyPair_)
        disconnect(keyPair_, &CPKIObject::containerInfoChanged, this, &CKeyCertPair::containerInfoChanged);
    keyPair_ = keyPair;
    emit keyPairChanged();
    if (keyPair_) {
        connect(keyPair_, &CPKIObject::containerInfoChanged, this, &CKeyCertPair::containerInfoChanged);
        emit containerInfoChanged();
        // Asked last, after the connect, so that a containerInfoChanged emitted during the request
        // already reaches the pair.
        keyPair_->requestContainerInfo();
    }
}

// Emits nothing itself; each caller emits certificateChanged once the member has its final value.
void CKeyCertPair::releaseCertificate()
{
    if (!certificate_)
        return;
    disconnect(certificate_, &CCertificate::certRemoved, this, &CKeyCertPair::certRemoved);
    // Deleted later, not at once: certRemoved gets here from a signal of this very certificate,
    // which has to live until that emit has returned.
    if (!certificate_->handle())
        certificate_->deleteLater();
    certificate_ = nullptr;
}

void CKeyCertPair::setCertificate(CPersonalCert* certificate)
{
    // Without this check, setting the same certificate again would release it and, if it has no
    // handle, schedule the deletion of the object the pair then keeps.
    if (certificate == certificate_)
        return;
    releaseCertificate();
    certificate_ = certificate;
    if (certificate_)
        connect(certificate_, &CCertificate::certRemoved, this, &CKeyCertPair::certRemoved);
    emit certificateChanged();
}

void CKeyCertPair::certRemoved()
{
    releaseCertificate();
    emit certificateChanged();
}

void CKeyCertPair::setValidity(int validity)
{
    if (validity_ == validity)
        return;
    validity_ = validity;
    emit certValidityChanged();
}

// The result points into the list passed in and is good only while that list lives. Two
// certificates give null just as none does.
const CertificateDisplayData* CKeyCertPair::answerFor(const QList<CertificateDisplayData>& certificates) const
{
    if (certificates.size() != 1 || !keyPair_)
        return nullptr;
    // A certificate of another key confirms nothing about this pair.
    return certificates.first().publicKey == keyPair_->publicKey() ? &certificates.first() : nullptr;
}

void CKeyCertPair::GetCertOnline()
{
    auto trace = QelLog::MakeFuncScope(kSource, __LINE__, "CKeyCertPair::GetCertOnline", 5);
    // A pair that already has a certificate retrieves nothing and goes straight to the check.
    if (certificate_) {
        CheckCertValidity();
        return;
    }
    if (!keyPair_ || !lookupAvailable_ || !lookup_)
        return;
    // Both kinds of question are answered by the same signal of the worker; which slot is
    // connected decides how the answer is read.
    connect(lookup_, &CAWorker::getCert4CardFinished, this, &CKeyCertPair::getCertOnlineFinished);
    emit GetCertForKeys(QList<CKeyPair*>{keyPair_}, false);
}

void CKeyCertPair::getCertOnlineFinished(QList<CertificateDisplayData> certificates, bool success)
{
    auto trace = QelLog::MakeFuncScope(kSource, __LINE__, "CKeyCertPair::getCertOnlineFinished", 5);
    // Disconnected first, because CheckCertValidity below asks the same worker again and that
    // answer must not come here.
    disconnect(lookup_, &CAWorker::getCert4CardFinished, this, &CKeyCertPair::getCertOnlineFinished);
    // A certificate set while the lookup was under way stays; the answer is then dropped.
    const CertificateDisplayData* answer = success && !certificate_ ? answerFor(certificates) : nullptr;
    if (!answer)
        return;
    QelLog::LogInfo() << "Cert retrieved successfully";
    // Set before setCertificate, since certGotOnline has no signal of its own and listeners of
    // certificateChanged may read it.
    certGotOnline_ = true;
    setCertificate(createPersonalCert(*answer));
    CheckCertValidity();
}

void CKeyCertPair::CheckCertValidity()
{
    auto trace = QelLog::MakeFuncScope(kSource, __LINE__, "CKeyCertPair::CheckCertValidity", 5);
    if (!certificate_)
        return;
    // An end date in the past is decided here without a lookup, so it also works where the service
    // is not available.
    if (certificate_->validTo() < QDateTime::currentDateTimeUtc()) {
        QelLog::LogInfo() << "CheckCertValidity: Cert is expired";
        setValidity(Expired);
        return;
    }
    if (!lookupAvailable_ || !lookup_)
        return;
    QelLog::LogDebug() << "CheckCertValidity: checking validity online";
    connect(lookup_, &CAWorker::getCert4CardFinished, this, &CKeyCertPair::checkCertValidityFinished);
    emit GetCertForKeys(QList<CKeyPair*>{keyPair_}, true);
}

void CKeyCertPair::checkCertValidityFinished(QList<CertificateDisplayData> certificates, bool success)
{
    auto trace = QelLog::MakeFuncScope(kSource, __LINE__, "CKeyCertPair::checkCertValidityFinished", 5);
    disconnect(lookup_, &CAWorker::getCert4CardFinished, this, &CKeyCertPair::checkCertValidityFinished);
    // A failed lookup says nothing about the certificate, so the validity stays as it was.
    if (!success)
        return;
    // The question was for valid certificates only, so an empty answer means that this one no
    // longer counts as valid.
    if (certificates.size() != 1) {
        QelLog::LogInfo() << "Cert found to be invalidated";
        setValidity(Invalidated);
    } else if (answerFor(certificates)) {
        QelLog::LogInfo() << "Cert found to be valid";
        setValidity(Valid);
    } else {
        QelLog::LogInfo() << "CheckCertValidity: the answer is for another key";
    }
}

QString CKeyCertPair::certValidity() const
{
    switch (validity_) {
    case Valid:
        return tr("validity_valid");
    case Expired:
        return tr("validity_expired");
    case Invalidated:
        return tr("validity_invalidated");
    default:
        return tr("validity_unknown");
    }
}

// Ranks pairs: a checked certificate that ends in 30 days gives 32 and one that ends today 2,
// still above the 1 of a new key without certificate. Expired or invalidated gives -1, below the 0
// of an unchecked one.
int CKeyCertPair::usefulnessScore() const
{
    if (certificate_) {
        if (validity_ == Valid)
            return static_cast<int>(QDateTime::currentDateTimeUtc().daysTo(certificate_->validTo())) + 2;
        return validity_ == Expired || validity_ == Invalidated ? -1 : 0;
    }
    if (keyPair_) {
        // A container 10 days old still gives 1, one of 11 days gives 0. An invalid time yields 0
        // days and so counts as new.
        const qint64 days = keyPair_->containerTime().daysTo(QDateTime::currentDateTime());
        return days <= 10 ? 1 : 0;
    }
    return 0;
}

QString CKeyCertPair::containerName() const
{
    return keyPair_ ? keyPair_->containerName() : QString();
}

QString CKeyCertPair::containerCreationTime() const
{
    return keyPair_ ? keyPair_->containerCreationTime() : QString();
}

void CKeyCertPair::deleteKeyCertPair()
{
    auto trace = QelLog::MakeFuncScope(kSource, __LINE__, "CKeyCertPair::deleteKeyCertPair", 5);
    QList<QelCertMgrc::Object*> objects;
    // Only items with a card object go into the list; a certificate from the lookup has nothing on
    // the card to delete.
    if (keyPair_ && keyPair_->handle())
        objects.append(keyPair_->handle());
    if (certificate_ && certificate_->handle())
        objects.append(certificate_->handle());
    // Stays set until the worker answers, whether the deletion succeeded or not.
    removalPending_ = true;
    emit removalRequested(objects, tr("TODO_keyCertPair_delete"));
}

void CKeyCertPair::removalInWorkerThreadFinished(OperationResult::Result result)
{
    removalPending_ = false;
    if (result != OperationResult::Success)
        return;
    QelLog::LogDebug() << "removalFinished: successfuly removed KeyCertPair";
    // Kept in a local because setKeyPair clears the member. The pair lets go of the key first, as
    // keyPairRemovalFinished has the owner take the item out of the model.
    CKeyPair* keyPair = keyPair_;
    setKeyPair(nullptr);
    if (keyPair)
        keyPair->keyPairRemovalFinished();
    if (certificate_ && certificate_->handle())
        certificate_->certRemovalFinished();
}

void CKeyCertPair::deleteCert()
{
    auto trace = QelLog::MakeFuncScope(kSource, __LINE__, "CKeyCertPair::deleteCert", 5);
    if (!certificate_)
        return;
    // A certificate on the card is deleted there and reports back through certRemoved; one without
    // card object is just dropped.
    if (certificate_->handle())
        certificate_->deleteCert();
    else
        certRemoved();
}
