// Message, error and question windows of the card manager. The worker
// thread reaches them only through queued signals to the slots of the one
// CommonDialog; code on the GUI thread calls the free functions directly.
#pragma once

#include "cardmanager/CardManagerException.h"
#include "cardmanager/MetaTypes.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QelTranslator;

class CommonDialog : public QObject {
    Q_OBJECT
public:
    enum IconType { Info = 0, Warning = 1, Help = 2, Close = 3 };
    Q_ENUM(IconType)

    // Created on first use and moved to the application's thread.
    static CommonDialog* instance();
    void init(QQmlEngine* engine, QelTranslator* translator);
    QQmlEngine* engine() const { return engine_; }
    QelTranslator* translator() const { return translator_; }

    // The picture name of an icon: "info", "warning", "help", "close".
    static QString imageType(int icon);

public slots:
    void displayException(QSharedPointer<qelstd::QelException> e);
    void displayException(CardManagerException e);
    void displayMessage(QString message, CommonDialog::IconType icon, QString windowTitle);
    void displayMessage(QString message, CommonDialog::IconType icon);
    void displayMessage(QString message);
    void displayDialog(QString message, QString windowTitle, CommonDialog::IconType icon,
                       std::function<void()> onAccepted, std::function<void()> onRejected);

private:
    CommonDialog() = default;

    QQmlEngine* engine_ = nullptr;
    QelTranslator* translator_ = nullptr;
};

Q_DECLARE_METATYPE(CommonDialog::IconType)

// Runs one of two callables when the question window that owns it reports
// the user's answer.
class QelDialogWindowSignalHelperBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    // The window's "returnValue": true runs the accepting callable, false
    // the rejecting one.
    void onValueSelected();

protected:
    virtual void accepted() = 0;
    virtual void rejected() = 0;
};

template <class Callable>
class QelDialogWindowSignalHelper : public QelDialogWindowSignalHelperBase {
public:
    QelDialogWindowSignalHelper(QObject* window, Callable onAccepted, Callable onRejected)
        : QelDialogWindowSignalHelperBase(window), onAccepted_(std::move(onAccepted)),
          onRejected_(std::move(onRejected))
    {
    }

protected:
    void accepted() override { call(onAccepted_); }
    void rejected() override { call(onRejected_); }

private:
    static void call(Callable& callable)
    {
        if constexpr (std::is_same<Callable, std::function<void()>>::value) {
            if (callable)
                callable();
        } else {
            callable();
        }
    }
    Callable onAccepted_;
    Callable onRejected_;
};

// An object and one of its member functions without arguments.
template <class T>
class PointerToMemberFunctionWrapper {
public:
    PointerToMemberFunctionWrapper(T* object, void (T::*function)()) : object_(object), function_(function) {}
    void operator()() const
    {
        if (object_ && function_)
            (object_->*function_)();
    }

private:
    T* object_;
    void (T::*function_)();
};

// GUI thread only. Each returns at once; the windows delete themselves when
// they close. A box that is not modal leaves the other windows usable (a
// report of background work, which must not hold the user up).
void showMessageBox(const QString& message, CommonDialog::IconType icon, const QString& windowTitle,
                    bool modal = true);
void showException(const qelstd::QelException& e);
// The text showException shows for `e`.
QString exceptionText(const qelstd::QelException& e);
// The program's text of a PKCS#11 return value in Czech (0), Slovak (1) or
// English (2); empty for a value without a text.
QString pkcs11ErrorText(unsigned long returnValue, int languageIndex);

namespace CommonDialogDetail {
// The question window, filled and shown; null when it could not be made.
QQuickWindow* createDialogWindow(const QString& message, const QString& windowTitle, CommonDialog::IconType icon);
}

template <class Callable>
void showDialogWindow(const QString& message, const QString& windowTitle, CommonDialog::IconType icon,
                      Callable onAccepted, Callable onRejected)
{
    QQuickWindow* window = CommonDialogDetail::createDialogWindow(message, windowTitle, icon);
    if (!window)
        return;
    auto* helper = new QelDialogWindowSignalHelper<Callable>(window, std::move(onAccepted), std::move(onRejected));
    QObject::connect(window, SIGNAL(valueSelected()), helper, SLOT(onValueSelected()));
    QObject::connect(window, SIGNAL(closing(QQuickCloseEvent*)), window, SLOT(deleteLater()));
    window->show();
}
