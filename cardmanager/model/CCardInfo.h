// The card in the selected reader as QML shows it: reader, number, type,
// holder, free memory and key containers, and the states of the PIN, the
// PUK and the protected repository's PIN, with the PIN operations handed
// to the object's worker.
//
// The card is read on the worker thread, between the worker's operations
// (never beside one), and the values come back queued: the GUI thread
// never waits on the card, so a PIN window that an operation opens can
// never block a refresh, nor a refresh the PIN window.
#pragma once

#include "workers/PKCSWorker.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class PKCS11Interface;

class CCardInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString reader READ reader WRITE setReader NOTIFY readerChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typChanged)
    Q_PROPERTY(QString freeCapacity READ freeCapacity NOTIFY freeCapacityChanged)
    Q_PROPERTY(QString freeContainers READ freeContainers NOTIFY freeContainersChanged)
    Q_PROPERTY(QString PINStatus READ PINStatus NOTIFY PINStatusChanged)
    Q_PROPERTY(QString PUKStatus READ PUKStatus NOTIFY PUKStatusChanged)
    Q_PROPERTY(QString userPINStatus READ userPINStatus NOTIFY userPINStatusChanged)
    Q_PROPERTY(bool PINBlocked READ PINBlocked NOTIFY PINStatusChanged)
    Q_PROPERTY(bool PUKBlocked READ PUKBlocked NOTIFY PUKStatusChanged)
    Q_PROPERTY(bool userPINBlocked READ userPINBlocked NOTIFY userPINStatusChanged)
    Q_PROPERTY(bool PINInitialized READ PINInitialized NOTIFY PINStatusChanged)
    Q_PROPERTY(bool PUKInitialized READ PUKInitialized NOTIFY PUKStatusChanged)
    Q_PROPERTY(bool userPINInitialized READ userPINInitialized NOTIFY userPINStatusChanged)
    Q_PROPERTY(bool PINToBeChanged READ PINToBeChanged NOTIFY PINStatusChanged)
    Q_PROPERTY(QString cardHolder READ cardHolder NOTIFY cardHolderChanged)
    Q_PROPERTY(QString cardHolderCompany READ cardHolderCompany NOTIFY cardHolderCompanyChanged)
    Q_PROPERTY(QString issueDate READ issueDate NOTIFY issueDateChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    Q_PROPERTY(bool hasSecureFileStorage READ hasSecureFileStorage NOTIFY numberChanged)

public:
    enum PinState {
        Ok = 0,
        CountLow = 1,
        FinalTry = 2,
        Blocked = 3,
        Unknown = 4,
        NotPresent = 5,
        NotInitialised = 6,
        OkWithCounts = 7,
        MustChange = 8
    };
    // The state of one secret with its attempt counts (state 7 only).
    struct Secret {
        int state = Unknown;
        int remaining = 0;
        int maximum = 0;
    };
    // What one refresh read of the card.
    struct Reading {
        bool pinsRead = false;
        Secret pin;
        Secret puk;
        Secret storagePin;
        bool secureFileStorage = false;
        bool memoryRead = false;
        int freeMemory = -1;
        bool containersRead = false;
        int freeContainers = -1;
    };

    explicit CCardInfo(QObject* parent = nullptr);
    ~CCardInfo() override;

    QString reader() const { return reader_; }
    QString number() const { return number_; }
    QString type() const { return type_; }
    void setReader(const QString& value);
    void setNumber(const QString& value);
    void setType(const QString& value);
    QString freeCapacity() const;
    // In bytes; -1 while unknown.
    int32_t freeCapacityBytes() const { return freeCapacity_; }
    QString freeContainers() const;
    QString PINStatus() const;
    QString PUKStatus() const;
    QString userPINStatus() const;
    bool PINBlocked() const { return pin_.state == Blocked; }
    bool PUKBlocked() const { return puk_.state == Blocked; }
    bool userPINBlocked() const { return storagePin_.state == Blocked; }
    bool PINInitialized() const { return pin_.state != NotInitialised; }
    bool PUKInitialized() const { return puk_.state != NotInitialised; }
    bool userPINInitialized() const { return storagePin_.state != NotInitialised; }
    bool PINToBeChanged() const { return pin_.state == MustChange; }
    QString cardHolder() const { return cardHolder_; }
    QString cardHolderCompany() const { return cardHolderCompany_; }
    QString issueDate() const;
    QString appVersion() const;
    bool hasSecureFileStorage() const { return secureFileStorage_; }

    void setCardHolder(const QString& value);
    void setCardHolderCompany(const QString& value);
    void setIssueDate(const QString& value);
    void setAppVersion(const QString& value);
    // Stores the facade and tells the worker.
    void setFacade(PKCS11Interface* facade);
    PKCS11Interface* facade() const { return facade_; }
    int pinState() const { return pin_.state; }
    int pukState() const { return puk_.state; }
    int storagePinState() const { return storagePin_.state; }
    PKCSWorker* worker() const { return worker_; }

    // The 64-bit memory count of the token information as this object keeps
    // it: -1 for CK_UNAVAILABLE_INFORMATION, larger values clamped.
    static int32_t clampMemory(unsigned long value);

    Q_INVOKABLE void changePIN() { emit changePINCalled(); }
    Q_INVOKABLE void unblockPIN() { emit unblockPINCalled(); }
    Q_INVOKABLE void changeSecureFileStoragePIN() { emit changeSecureFileStoragePINCalled(); }
    Q_INVOKABLE void unlockSecureFileStoragePIN() { emit unlockSecureFileStoragePINCalled(); }
    Q_INVOKABLE void initSecureFileStoragePIN() { emit initSecureFileStoragePINCalled(); }
    // The PIN states, then the memory and the free key containers.
    Q_INVOKABLE void updateStatus();

signals:
    void readerChanged();
    void numberChanged();
    void typChanged();
    void freeCapacityChanged();
    void freeContainersChanged();
    void PINStatusChanged();
    void PUKStatusChanged();
    void userPINStatusChanged();
    void cardHolderChanged();
    void cardHolderCompanyChanged();
    void issueDateChanged();
    void appVersionChanged();
    void pkcsInterfaceChanged(PKCS11Interface* pkcs);
    void changePINCalled();
    void unblockPINCalled();
    void changeSecureFileStoragePINCalled();
    void unlockSecureFileStoragePINCalled();
    void initSecureFileStoragePINCalled();
    void initCardCalled();
    // A refresh's values have been taken over.
    void statusRead();

public slots:
    void checkFreeCapacity();
    void changePINFinished() { refresh(true, false, false); }
    void unblockPINFinished() { refresh(true, false, false); }
    void changeSecureFileStoragePINFinished() { refresh(true, false, false); }
    void unlockSecureFileStoragePINFinished() { refresh(true, false, false); }
    void initSecureFileStoragePINFinished() { refresh(true, false, false); }
    void initCardFinished() { refresh(true, false, false); }

private:
    // Reads on the worker thread what is asked, then applies it here.
    void refresh(bool pins, bool memory, bool containers);
    void apply(const Reading& reading);

    QString reader_;
    QString number_;
    QString type_;
    int32_t freeCapacity_ = -1;
    int32_t freeContainers_ = -1;
    Secret pin_;
    Secret puk_;
    Secret storagePin_;
    QString cardHolder_;
    QString cardHolderCompany_;
    QString issueDate_;
    QString appVersion_;
    bool secureFileStorage_ = false;
    PKCS11Interface* facade_ = nullptr;
    // Gone once the worker thread has finished.
    QPointer<PKCSWorker> worker_;
};
