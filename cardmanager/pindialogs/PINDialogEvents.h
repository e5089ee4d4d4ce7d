// The requests that a worker thread posts to the PIN-dialog controllers on
// the GUI thread: open a window (mode and PIN kind) and close it.
#pragma once

#include <QEvent>

class PINDialogEvent : public QEvent {
public:
    PINDialogEvent(int dialogType, int pinKind);
    // Registered on first use.
    static QEvent::Type eventType();
    int dialogType() const { return dialogType_; }
    int pinKind() const { return pinKind_; }

private:
    int dialogType_;
    int pinKind_;
};

class ClosePINDialogEvent : public QEvent {
public:
    ClosePINDialogEvent();
    static QEvent::Type eventType();
};
