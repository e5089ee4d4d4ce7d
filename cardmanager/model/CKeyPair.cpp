/*
 * Turns a key pair's stored numbers into display texts and has the key deleted from the card.
 * deleteKeyPair hands handle and identifier to the inherited worker; keyPairRemovalFinished,
 * reached from that worker or from a CKeyCertPair that deleted the key itself, asks the owner to
 * take the item out of the model.
 */
#include "model/CKeyPair.h"

#include "model/PKIObjectOwner.h"
#include "workers/PKCSWorker.h"

#include "common/QelLog.h"

CKeyPair::CKeyPair(QObject* parent) : CPKIObject(parent)
{
    setObjectType(QStringLiteral("keyPair"));
    connect(this, &CKeyPair::keyPairRemovalRequested, worker_, &PKCSWorker::deleteKeyPair);
    connect(worker_, &PKCSWorker::keyPairDeleted, this, &CKeyPair::keyPairRemovalFinished);
}

QString CKeyPair::objectTitle() const
{
    if (certType_ == 0)
        return QStringLiteral("%1 %2").arg(tr("QC"), tr("key_pair"));
    if (certType_ == 1)
        return QStringLiteral("%1 %2").arg(tr("SC"), tr("key_pair"));
    return tr("key_pair");
}

QString CKeyPair::origin() const { return origin_ != 0 ? tr("key_imported") : tr("key_generated"); }

QString CKeyPair::purpose() const
{
    // 2 is the qualified key and 0 the signature key; any other value, even one outside the enum,
    // shows as an exchange key.
    if (purpose_ == QualifiedSignatureKey)
        return tr("qualified_signature_key");
    return purpose_ != 0 ? tr("exchange_key") : tr("signature_key");
}

QString CKeyPair::keyType() const { return QStringLiteral("RSA (%1 %2)").arg(QString::number(keySize_), tr("bits")); }

void CKeyPair::setPublicKeyParts(const QByteArray& modulus, const QByteArray& exponent, const QByteArray& publicKey)
{
    modulus_ = modulus;
    exponent_ = exponent;
    publicKey_ = publicKey;
}

void CKeyPair::deleteKeyPair()
{
    QelLog::LogDebug() << "deleteKeyPair: Entering function.";
    emit keyPairRemovalRequested(handle_, identifier_);
}

void CKeyPair::keyPairRemovalFinished()
{
    QelLog::LogDebug() << "keyPairRemovalFinished: Key pair succesfully deleted.";
    if (owner_)
        owner_->removePKIObject(this);
}
