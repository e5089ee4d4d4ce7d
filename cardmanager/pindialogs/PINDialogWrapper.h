// The certificate manager library's PIN entry for the card manager: called
// on the worker thread, it opens the PIN window on the GUI thread and waits
// for the answer without running any of the worker thread's events.
#pragma once

#include "pindialogs/PinRules.h"

#include "certmgr/PINDialog.h"

#include <string>

class QObject;
class QQmlEngine;

class PINDialogWrapper : public QelCertMgrc::PINDialog {
public:
    // `guiObject` lives on the thread that shows the windows.
    PINDialogWrapper(QObject* guiObject, QQmlEngine* engine);
    ~PINDialogWrapper() override;
    PINDialogWrapper(const PINDialogWrapper&) = delete;
    PINDialogWrapper& operator=(const PINDialogWrapper&) = delete;

    // False when the user cancelled. Throws InternalError when there is no
    // window to ask in (no GUI object or engine, a document that does not
    // give a window); must not be called on the GUI thread.
    bool Show(int mode, int pinKind) override;
    std::wstring GetPIN() override { return first_; }
    std::wstring GetNewPIN() override { return second_; }

    // The rules the next windows check with.
    void setRules(const PinRules& rules) { rules_ = rules; }
    // Overwrites and forgets the last answer.
    void wipeAnswers();

private:
    QObject* guiObject_;
    QQmlEngine* engine_;
    PinRules rules_;
    std::wstring first_;
    std::wstring second_;
};
