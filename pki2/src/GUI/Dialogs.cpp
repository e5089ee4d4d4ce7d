#include "pki2/Dialogs.h"

#include "GUI/CardDialogs.h"

#include <carddialogs/CardDialogs.h>
#include <carddialogs/GUIThread.h>

namespace QelPKI2Lib {

namespace {

QelCardDialogs::GUIThread& Gui()
{
    return QelCardDialogs::TheGUIThread();
}

} // namespace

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
    return Gui().Call([&]() {
        ChooseCard dialog(cards);
        const int result = dialog.ShowModal();
        selected = dialog.GetSelectedIndex();
        return result;
    });
}

std::wstring ShowPinDialog(int mode, const std::string& pinName)
{
    return Gui().Call([&]() {
        Pkcs11PinDialog dialog(mode, pinName);
        dialog.ShowModal();
        return dialog.GetPin();
    });
}

PinPadNotice::~PinPadNotice()
{
    try {
        Hide();
    } catch (...) {
    }
}

void PinPadNotice::Show(const std::string& pinName, bool change)
{
    Hide();
    m_dialog = Gui().Call([&]() -> void* {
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
    m_dialog = nullptr;
    Gui().Call([dialog]() {
        dialog->EndModal(0);
        dialog->Destroy();
    });
}

} // namespace QelPKI2Lib
