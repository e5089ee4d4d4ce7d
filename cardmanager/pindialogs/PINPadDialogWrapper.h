// The certificate manager library's PIN-pad notice for the card manager:
// shown on the GUI thread without blocking the caller.
#pragma once

#include "certmgr/PINPadDialog.h"

class QObject;
class QQmlEngine;
class QelPINPadWindow;

class PINPadDialogWrapper : public QelCertMgrc::PINPadDialog {
public:
    PINPadDialogWrapper(QObject* guiObject, QQmlEngine* engine);
    ~PINPadDialogWrapper() override;
    PINPadDialogWrapper(const PINPadDialogWrapper&) = delete;
    PINPadDialogWrapper& operator=(const PINPadDialogWrapper&) = delete;

    // Ignored while a notice is open.
    void Show(int mode, int pinKind) override;
    void Hide() override;
    // Null while no notice is open.
    const QelPINPadWindow* current() const { return window_; }

private:
    QObject* guiObject_;
    QQmlEngine* engine_;
    QelPINPadWindow* window_ = nullptr;
};
