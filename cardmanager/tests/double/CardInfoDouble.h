// The card information of the card model double (its property names start
// with capitals, which a QML document cannot declare): what the views show
// and the PIN operations they start, reported through `called`.
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// Holds reader, PIN and PUK details as plain writable properties and turns each PIN operation into
// a signal, so no card is touched. The two macros paste an underscore onto the property name to
// find its field, so a property and its field must be renamed together. Bound views follow a
// written property through `changed`, and a view's call comes back by name through `called`.
class CardInfoDouble : public QObject {
    Q_OBJECT
#define QEL_DOUBLE_TEXT(name) Q_PROPERTY(QString name MEMBER name##_ NOTIFY changed)
#define QEL_DOUBLE_FLAG(name) Q_PROPERTY(bool name MEMBER name##_ NOTIFY changed)
    QEL_DOUBLE_TEXT(reader)
    QEL_DOUBLE_TEXT(number)
    QEL_DOUBLE_TEXT(type)
    QEL_DOUBLE_TEXT(freeCapacity)
    QEL_DOUBLE_TEXT(freeContainers)
    QEL_DOUBLE_TEXT(PINStatus)
    QEL_DOUBLE_TEXT(PUKStatus)
    QEL_DOUBLE_TEXT(userPINStatus)
    QEL_DOUBLE_TEXT(cardHolder)
    QEL_DOUBLE_TEXT(cardHolderCompany)
    QEL_DOUBLE_TEXT(issueDate)
    QEL_DOUBLE_TEXT(appVersion)
    QEL_DOUBLE_FLAG(PINBlocked)
    QEL_DOUBLE_FLAG(PUKBlocked)
    QEL_DOUBLE_FLAG(userPINBlocked)
    QEL_DOUBLE_FLAG(PINInitialized)
    QEL_DOUBLE_FLAG(PUKInitialized)
    QEL_DOUBLE_FLAG(userPINInitialized)
    QEL_DOUBLE_FLAG(PINToBeChanged)
    QEL_DOUBLE_FLAG(hasSecureFileStorage)
#undef QEL_DOUBLE_TEXT
#undef QEL_DOUBLE_FLAG
public:
    using QObject::QObject;

    Q_INVOKABLE void changePIN() { emit called(QStringLiteral("changePIN")); }
    Q_INVOKABLE void unblockPIN() { emit called(QStringLiteral("unblockPIN")); }
    Q_INVOKABLE void changeSecureFileStoragePIN() { emit called(QStringLiteral("changeSecureFileStoragePIN")); }
    Q_INVOKABLE void unlockSecureFileStoragePIN() { emit called(QStringLiteral("unlockSecureFileStoragePIN")); }
    Q_INVOKABLE void initSecureFileStoragePIN() { emit called(QStringLiteral("initSecureFileStoragePIN")); }
    // Reports the request only; the status properties keep their values until something writes
    // them.
    Q_INVOKABLE void updateStatus() { emit called(QStringLiteral("updateStatus")); }

signals:
    // Shared by all the properties, so a write that changes one value makes QML evaluate bindings
    // on the others again too.
    void changed();
    void called(const QString& name);

private:
    QString reader_, number_, type_, freeCapacity_, freeContainers_, PINStatus_, PUKStatus_, userPINStatus_,
        cardHolder_, cardHolderCompany_, issueDate_, appVersion_;
    // These need the explicit false, as a bool member would otherwise start indeterminate; the
    // strings above start empty by themselves.
    bool PINBlocked_ = false, PUKBlocked_ = false, userPINBlocked_ = false, PINInitialized_ = false,
         PUKInitialized_ = false, userPINInitialized_ = false, PINToBeChanged_ = false,
         hasSecureFileStorage_ = false;
};

// Makes the double available to the QML doubles ("QelTestDoubles" 1.0).
inline void registerCardInfoDouble()
{
    qmlRegisterType<CardInfoDouble>("QelTestDoubles", 1, 0, "CardInfoDouble");
}
