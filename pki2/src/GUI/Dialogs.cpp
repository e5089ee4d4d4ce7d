/*
 * Opens the library's dialogs on the card dialogs' GUI thread, whichever thread asks. The modal
 * ones hold the caller until they are closed. The PIN pad notice instead stays open between Show
 * and Hide, which share it through an untyped pointer.
 */
#include "pki2/Dialogs.h"

#include "GUI/CardDialogs.h"
#include "GUI/GuiThreadCall.h"

#include <carddialogs/CardDialogs.h>
#include <carddialogs/GUIThread.h>

namespace QelPKI2Lib {

bool StartDialogs()
{
    return QelCardDialogs::Initialize();
}

void StopDialogs()
{
    QelCardDialogs::Shutdown();
}

int ShowChooseCard(std::vector<std::unique_ptr<CardIdentifier>>& cards, int& selected)
{
    return CallOnGuiThread([&]() {
        ChooseCard dialog(cards);
        const int result = dialog.ShowModal();
        selected = dialog.GetSelectedIndex();
        return result;
    });
}

std::wstring ShowPinDialog(int mode, const std::string& pinName)
{
    return CallOnGuiThread([&]() {
        Pkcs11PinDialog dialog(mode, pinName);
        dialog.ShowModal();
        return dialog.GetPin();
    });
}

PinPadNotice::~PinPadNotice()
{
    // An exception leaving a destructor would normally end the process, so a failed hide is
    // swallowed.
    try {
        Hide();
    } catch (...) {
    }
}

void PinPadNotice::Show(const std::string& pinName, bool change)
{
    Hide();
    m_dialog = CallOnGuiThread([&]() -> void* {
        auto* dialog = new Pkcs11PinPadDialog(pinName, change);
        dialog->NonBlockShow();
        return dialog;
    });
}

void PinPadNotice::Hide()
{
    if (m_dialog == nullptr)
        return;
    auto* dialog = static_cast<Pkcs11PinPadDialog*>(m_dialog);
    // Cleared before the call, so that a second Hide, even after a throw, cannot end and destroy
    // the same dialog twice.
    m_dialog = nullptr;
    CallOnGuiThread([dialog]() {
        dialog->EndModal(0);
        dialog->Destroy();
    });
}

} // namespace QelPKI2Lib
