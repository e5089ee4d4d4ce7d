// A key pair of the card.
#pragma once

#include "model/CPKIObject.h"

// Keeps the values of one key pair: numbers and texts for display, and the public key's parts by
// which certificates and lookup answers are matched to it. The properties declared here are
// CONSTANT, so their setters have to run before the item is shown.
class CKeyPair : public CPKIObject {
    Q_OBJECT
    Q_PROPERTY(QString origin READ origin CONSTANT)
    Q_PROPERTY(QString purpose READ purpose CONSTANT)
    Q_PROPERTY(QString creationTime READ creationTime CONSTANT)
    Q_PROPERTY(QString keyType READ keyType CONSTANT)
    Q_PROPERTY(QString correspondingCertName READ correspondingCertName CONSTANT)

public:
    // The values double as bit numbers in the purposes mask of CModel::getPairs: a qualified
    // signature key answers to 1 << 2, that is 4. Renumbering them changes which keys a mask
    // picks.
    enum Purpose { SignatureKey = 0, ExchangeKey = 1, QualifiedSignatureKey = 2 };

    explicit CKeyPair(QObject* parent = nullptr);

    QString objectTitle() const override;
    QString origin() const;
    QString purpose() const;
    QString creationTime() const { return creationTime_; }
    QString keyType() const;
    QString correspondingCertName() const { return correspondingCertName_; }

    int originValue() const { return origin_; }
    int purposeValue() const { return purpose_; }
    int keySize() const { return keySize_; }
    // 0 "QC", 1 "SC", other values none.
    int certType() const { return certType_; }
    QByteArray modulus() const { return modulus_; }
    QByteArray exponent() const { return exponent_; }
    // Compared byte for byte with a certificate's public key; CModel::getPairs matches no
    // certificate to an empty one.
    QByteArray publicKey() const { return publicKey_; }
    void setOrigin(int origin) { origin_ = origin; }
    void setPurpose(int purpose) { purpose_ = purpose; }
    void setKeySize(int bits) { keySize_ = bits; }
    void setCreationTime(const QString& text) { creationTime_ = text; }
    void setCorrespondingCertName(const QString& name) { correspondingCertName_ = name; }
    void setCertType(int type) { certType_ = type; }
    void setPublicKeyParts(const QByteArray& modulus, const QByteArray& exponent, const QByteArray& publicKey);

    Q_INVOKABLE bool isQualifiedSignatureKey() const { return purpose_ == QualifiedSignatureKey; }
    Q_INVOKABLE void deleteKeyPair();

signals:
    void keyPairRemovalRequested(QelCertMgrc::Object* handle, QByteArray keyID);

public slots:
    void keyPairRemovalFinished();

private:
    int origin_ = 0;
    int purpose_ = SignatureKey;
    int keySize_ = 0;
    QString creationTime_;
    QString correspondingCertName_;
    // Neither QC nor SC, so the title stays plain until a certificate of this key brings its type.
    int certType_ = 2;
    QByteArray modulus_;
    QByteArray exponent_;
    QByteArray publicKey_;
};
