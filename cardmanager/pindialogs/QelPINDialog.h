// The GUI-thread controller of one PIN window: opens the window of the
// request, is its "dialogModel", and hands the answer to the worker that
// waits for it.
#pragma once

#include "pindialogs/PinRules.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <memory>

class QQmlContext;
class QQmlEngine;

struct PINDialogAnswer;

class QelPINDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY PINChanged)
    Q_PROPERTY(QString pin2 READ pin2 WRITE setPin2 NOTIFY PIN2Changed)
    Q_PROPERTY(bool result READ result WRITE setResult)

public:
    QelPINDialog(QQmlEngine* engine, std::shared_ptr<PINDialogAnswer> answer, bool forceVirtualKeyboard,
                 const PinRules& rules);
    // Deletes the window; an answer not yet given counts as cancelled.
    ~QelPINDialog() override;

    QString pin() const { return pin_; }
    void setPin(const QString& pin);
    QString pin2() const { return pin2_; }
    void setPin2(const QString& pin);
    bool result() const { return result_; }
    void setResult(bool result) { result_ = result; }

    // The window's document for a dialog type; the login window for an
    // unknown type.
    static QString documentFor(int dialogType);
    QQuickWindow* window() const { return window_; }

signals:
    void PINChanged();
    void PIN2Changed();
    void closeDialogClicked();

public slots:
    void closeClicked();

protected:
    bool event(QEvent* e) override;

private:
    void Open(int dialogType, int pinKind);
    // Hands the answer over once.
    void finish(bool failed);

    QQmlEngine* engine_;
    std::shared_ptr<PINDialogAnswer> answer_;
    QString pin_;
    QString pin2_;
    bool result_ = false;
    bool forceVirtualKeyboard_;
    PinRules rules_;
    int dialogType_ = 0;
    QQmlContext* context_ = nullptr;
    QPointer<QQuickWindow> window_;
    bool finished_ = false;
};
