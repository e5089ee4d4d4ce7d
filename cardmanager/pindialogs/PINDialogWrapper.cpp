/*
 * Asks for a PIN from a worker thread and blocks until the window has answered. Show posts an open
 * event to a controller moved to the GUI thread, waits on the shared answer's semaphore, copies
 * the texts out, wipes them and posts the close event.
 */
#include "pindialogs/PINDialogWrapper.h"

#include "pindialogs/PINDialogAnswer.h"
#include "pindialogs/PINDialogEvents.h"
#include "pindialogs/QelPINDialog.h"

#include "cardmanager/Settings.h"
#include "certmgr/Exceptions.h"
#include "common/QelLog.h"
#include "platform/SecureWipe.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

std::wstring toWide(const QString& text)
{
    // One wide character per UTF-16 unit is always enough; where wchar_t has 32 bits, a surrogate
    // pair's two units become one, and the resize below trims the rest.
    std::wstring wide(static_cast<size_t>(text.size()), L'\0');
    const int length = text.toWCharArray(&wide[0]);
    wide.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return wide;
}

[[noreturn]] void noWindow()
{
    throw QelCertMgrc::Exceptions::InternalError(0, L"The PIN dialog could not be shown.");
}

} // namespace

PINDialogWrapper::PINDialogWrapper(QObject* guiObject, QQmlEngine* engine) : guiObject_(guiObject), engine_(engine) {}

PINDialogWrapper::~PINDialogWrapper() { wipeAnswers(); }

void PINDialogWrapper::wipeAnswers()
{
    // Overwritten before clear(), which only sets the length and leaves the characters in memory.
    qelwin::SecureWipe(first_);
    first_.clear();
    qelwin::SecureWipe(second_);
    second_.clear();
}

bool PINDialogWrapper::Show(int mode, int pinKind)
{
    // Done first, so that a cancelled or failed window does not leave the previous PIN for GetPIN
    // to return.
    wipeAnswers();
    // On the GUI thread the wait below would block the very thread that has to show the window.
    if (!guiObject_ || !engine_ || guiObject_->thread() == QThread::currentThread()) {
        QelLog::LogError() << "PINDialog(): no window to show the PIN dialog in";
        noWindow();
    }

    QelLog::LogDebug() << "PINDialog(): loading settings";
    const int keyboardType = Settings().getKeyboardType();
    const bool forceVirtualKeyboard = keyboardType == 1 || keyboardType == 2;
    QelLog::LogInfo() << "PINDialog(): virtual keyboard: " << forceVirtualKeyboard;

    auto answer = std::make_shared<PINDialogAnswer>();
    auto* controller = new QelPINDialog(engine_, answer, forceVirtualKeyboard, rules_);
    // Moved before the event is posted; from here on this thread reaches the controller only
    // through events.
    controller->moveToThread(guiObject_->thread());

    QelLog::LogDebug() << "PINDialogExecute: before pinDialog->Open()";
    QCoreApplication::postEvent(controller, new PINDialogEvent(mode, pinKind));
    // No event loop here: work queued for this thread meanwhile runs after
    // the answer, not inside the dialog.
    answer->done.acquire();

    const bool result = answer->result;
    const bool failed = answer->failed;
    if (result) {
        first_ = toWide(answer->pin);
        second_ = toWide(answer->pin2);
    }
    answer->wipe();
    QelLog::LogDebug() << "Finilize(): deleting pinDialog";
    QCoreApplication::postEvent(controller, new ClosePINDialogEvent);
    QelLog::LogDebug() << "PINDialogExecute: return";
    // Thrown only now, so that the answer is wiped and the controller told to close in the failure
    // case too.
    if (failed)
        noWindow();
    return result;
}
