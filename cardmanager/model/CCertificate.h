// A certificate of the card as an item: its texts, its export to a file,
// the system's certificate dialog, its registration in the user's stores
// and its deletion.
#pragma once

#include "model/CPKIObject.h"

#include <QUrl>

class CCertificate : public CPKIObject {
    Q_OBJECT
    Q_PROPERTY(QString subject READ subject CONSTANT)
    Q_PROPERTY(QString issuer READ issuer CONSTANT)
    Q_PROPERTY(QString serialNo READ serialNo CONSTANT)
    Q_PROPERTY(QString validFromTo READ validFromTo CONSTANT)
    Q_PROPERTY(QString keyType READ keyType CONSTANT)
    Q_PROPERTY(QString certType READ certType CONSTANT)
    Q_PROPERTY(QString certTypeAcro READ getCertTypeAcronym CONSTANT)
    Q_PROPERTY(QString subjectCN READ subjectCN CONSTANT)
    Q_PROPERTY(bool isPartner READ isPartner CONSTANT)
    Q_PROPERTY(bool isDeletable READ isDeletable CONSTANT)

public:
    // Of int: an import asks for the type 2 (none yet) before its
    // certificate is on the card.
    enum CertType : int { Qualified = 0, Standard = 1 };
    Q_ENUM(CertType)

    explicit CCertificate(QObject* parent = nullptr);

    QString subject() const { return subject_; }
    QString issuer() const { return issuer_; }
    QString serialNo() const { return serialNo_; }
    QString validFromTo() const;
    QString keyType() const;
    QString certType() const;
    QString subjectCN() const;
    bool isPartner() const { return partner_; }
    virtual bool isDeletable() const { return true; }

    int certTypeValue() const { return certType_; }
    QDateTime validFrom() const { return validFrom_; }
    QDateTime validTo() const { return validTo_; }
    QByteArray subjectKeyId() const { return subjectKeyId_; }
    QByteArray publicKey() const { return publicKey_; }
    void setSubject(const QString& value) { subject_ = value; }
    void setIssuer(const QString& value) { issuer_ = value; }
    void setSerialNo(const QString& value) { serialNo_ = value; }
    void setCertType(int value) { certType_ = value; }
    void setValidity(const QDateTime& from, const QDateTime& to);
    void setKey(int algorithm, int bits);
    void setSubjectKeyId(const QByteArray& value) { subjectKeyId_ = value; }
    void setPublicKey(const QByteArray& value) { publicKey_ = value; }
    void setPartner(bool partner) { partner_ = partner; }

    Q_INVOKABLE QString getCertTypeAcronym() const;
    // Inside a catch block: logs the exception under `context` and shows
    // it as the certificate operations do.
    static void reportCurrentException(const char* context);
    Q_INVOKABLE void detailCert();
    Q_INVOKABLE void exportCert(QUrl filepath, QString defaultExtension);
    Q_INVOKABLE void deleteCert();
    Q_INVOKABLE void importCertToWindows();

signals:
    void certRemovalRequested(QelCertMgrc::Object* handle);
    void certRemoved();

public slots:
    void certRemovalFinished();

protected:
    // CKA_VALUE of the card object: InvalidOperation when unset (or without
    // a card object), StdLibException 100 when empty.
    QByteArray readDer() const;

    QString subject_;
    QString issuer_;
    QString serialNo_;
    int certType_ = Standard;
    QDateTime validFrom_;
    QDateTime validTo_;
    int keyAlgorithm_ = 4;
    int keyBits_ = 0;
    QByteArray subjectKeyId_;
    QByteArray publicKey_;
    bool partner_ = false;
};

Q_DECLARE_METATYPE(CCertificate::CertType)
