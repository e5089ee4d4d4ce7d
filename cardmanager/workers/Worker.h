// The base of the objects that run card operations on the worker thread:
// the card facade, the busy indicator and the signals that carry messages,
// errors and questions to the common dialog on the GUI thread.
#pragma once

#include "cardmanager/BusyIndicator.h"
#include "cardmanager/CardManagerException.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/MetaTypes.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class PKCS11Interface;

class Worker : public QObject {
    Q_OBJECT
public:
    // Without a parent; deleted when the worker thread finishes.
    Worker();

signals:
    void message(QString text, CommonDialog::IconType icon, QString title);
    void exceptionThrown(QSharedPointer<qelstd::QelException> e);
    void exceptionThrown(CardManagerException e);
    void dialog(QString text, QString title, CommonDialog::IconType icon, std::function<void()> acceptCallback,
                std::function<void()> rejectCallback);

public slots:
    void setPKCS11Interface(PKCS11Interface* pkcs);

public:
    PKCS11Interface* pkcsInterface() const { return pkcs_; }

protected:
    void emitMessage(const QString& text, CommonDialog::IconType icon, const QString& title);
    void requestDialog(const QString& text, const QString& title, CommonDialog::IconType icon,
                       std::function<void()> acceptCallback, std::function<void()> rejectCallback);
    // A login result of the facade other than success: 2 cancelled, any
    // other value a wrong PIN.
    void reportLoginResult(int loginResult);

    // Inside a catch block: logs the exception being handled under the
    // operation's name and reports it (library and application errors as
    // error boxes, parser errors and anything else as a message). Returns
    // normally for every exception.
    void reportCurrentException(const char* context);

    PKCS11Interface* pkcs_ = nullptr;
    IBusyIndicator busyIndicator_;
};
