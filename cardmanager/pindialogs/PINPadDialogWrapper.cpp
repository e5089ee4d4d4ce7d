/*
 * Opens and closes the PIN pad window from another thread by posting events to it, without waiting
 * for an answer.
 */
#include "pindialogs/PINPadDialogWrapper.h"

#include "pindialogs/PINDialogEvents.h"
#include "pindialogs/QelPINPadWindow.h"

#include "common/QelLog.h"

#include <QCoreApplication>
#include <QThread>

PINPadDialogWrapper::PINPadDialogWrapper(QObject* guiObject, QQmlEngine* engine)
    : guiObject_(guiObject), engine_(engine)
{
}

PINPadDialogWrapper::~PINPadDialogWrapper() { Hide(); }

void PINPadDialogWrapper::Show(int mode, int pinKind)
{
    // A second Show while a window is open does nothing, so its mode and PIN kind are ignored.
    if (window_ || !guiObject_ || !engine_)
        return;
    window_ = new QelPINPadWindow(engine_);
    window_->moveToThread(guiObject_->thread());
    QelLog::LogDebug() << "PINPadDialog: before gPinPadWindow->Open()";
    QCoreApplication::postEvent(window_, new PINDialogEvent(mode, pinKind));
}

void PINPadDialogWrapper::Hide()
{
    if (!window_) {
        QelLog::LogDebug() << "PINPadDialog: m_window == NULL";
        return;
    }
    QelLog::LogDebug() << "PINPadDialog: before emit gPinPadWindow->CloseNow();";
    QCoreApplication::postEvent(window_, new ClosePINDialogEvent);
    // Forgotten at once, though the close event is handled later: the next Show makes a new
    // window, and a repeated Hide, as from the destructor, posts nothing.
    window_ = nullptr;
}
