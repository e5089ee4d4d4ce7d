// The common base of the card's items that QML lists: kind, title, card
// object, and the name and creation time of the key container the item
// belongs to, fetched once, when first read, by the item's own worker.
#pragma once

#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"

#include "cardmanager/MetaTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class PKIObjectOwner;

namespace QelCertMgrc {
class Object;
}

Q_DECLARE_METATYPE(PKCS11Interface*)

class CPKIObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString objectType READ objectType CONSTANT)
    Q_PROPERTY(QString objectTitle READ objectTitle NOTIFY objectTitleChanged)
    Q_PROPERTY(QString containerName READ containerName NOTIFY containerInfoChanged)
    Q_PROPERTY(QString containerCreationTime READ containerCreationTime NOTIFY containerInfoChanged)

public:
    enum ContainerInfoState { NotRequested = 0, Requested = 1, Failed = 2, Loaded = 3 };

    explicit CPKIObject(QObject* parent = nullptr);
    // Deletes the card object; the worker goes later, on its own thread.
    ~CPKIObject() override;

    QString objectType() const { return objectType_; }
    virtual QString objectTitle() const;
    void setObjectTitle(const QString& title) { title_ = title; }
    virtual void requestContainerInfo();
    QString containerName();
    QString containerCreationTime();

    QByteArray identifier() const { return identifier_; }
    void setIdentifier(const QByteArray& identifier) { identifier_ = identifier; }
    QelCertMgrc::Object* handle() const { return handle_; }
    // Takes ownership.
    void setHandle(QelCertMgrc::Object* handle);
    int containerInfoState() const { return containerInfoState_; }
    // The name as stored, empty while unknown.
    QString rawContainerName() const { return containerName_; }
    QDateTime containerTime() const { return containerTime_; }
    PKCS11Interface* facade() const { return facade_; }
    // Stores the facade and tells the worker.
    void setFacade(PKCS11Interface* facade);
    PKIObjectOwner* owner() const { return owner_; }
    void setOwner(PKIObjectOwner* owner) { owner_ = owner; }
    PKCSWorker* worker() const { return worker_; }

signals:
    void objectTitleChanged();
    void pkcsInterfaceChanged(PKCS11Interface* pkcs);
    void containerInfoChanged(QString name, QDateTime creationTime);
    void GetContainerInfo(QelCertMgrc::Object* handle);
    void getContainerInfoFinished();

public slots:
    void getContainerInfoFinished(QString name, QDateTime creationTime);
    void getContainerInfoFailed();

protected:
    // Copies what a container takes over from its first item.
    void takeContainerInfo(const CPKIObject& from);
    void setObjectType(const QString& type) { objectType_ = type; }
    void setContainerInfoState(int state) { containerInfoState_ = state; }

    QString objectType_;
    QString title_;
    QByteArray identifier_;
    QelCertMgrc::Object* handle_ = nullptr;
    int containerInfoState_ = NotRequested;
    QString containerName_;
    QDateTime containerTime_;
    QString containerTimeText_;
    PKCS11Interface* facade_ = nullptr;
    PKIObjectOwner* owner_ = nullptr;
    // Gone once the worker thread has finished.
    QPointer<PKCSWorker> worker_;
};

// "%1 %2": the date in the system locale's short format, the time in its
// long format.
QString localDateTimeText(const QDateTime& time);
