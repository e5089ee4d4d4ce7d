// libQelCardPinDialog.so: the PIN window of the card providers of the
// platform layer (the smart-card key storage provider and the card CSPs),
// which load it at run time by its installed name. The window is the card
// dialogs' PIN dialog, shown on their GUI thread; in a process where another
// module already runs that thread, the window joins it.
#include "carddialogs/CancelPause.h"
#include "carddialogs/PinRequestText.h"
#include "carddialogs/CardDialogs.h"
#include "carddialogs/Dialogs.h"
#include "carddialogs/Texts.h"
#include "core/Placeholders.h"
#include "platform/Folders.h"
#include "platform/ModulePath.h"
#include "platform/SecureWipe.h"
#include "platform/UiLanguage.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/CardPinWindow.h"

namespace {

std::mutex& WindowMutex()
{
    static std::mutex mutex;
    return mutex;
}

QelCardDialogs::CancelPause& Pause()
{
    static auto* pause = new QelCardDialogs::CancelPause(); // a caller may still ask while the process ends
    return *pause;
}

// The texts beside this module (the card drivers' files), else in the
// product's folder; the language is the user's.
void LoadTextsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string beside = qelwin::ModuleDirectoryOf(reinterpret_cast<const void*>(&QelCardPinDialog_AskPin));
        if (!QelCardDialogs::LoadTexts(beside))
            QelCardDialogs::LoadTexts(qelwin::ProgramDataFolder() + "/Qel Tarnel");
        const unsigned primary = qelwin::UserDefaultUILanguage() & 0x3FFu;
        QelCardDialogs::SetLanguage(QelCardDialogs::LanguageSection(primary == 5 ? 1 : primary == 0x1B ? 2 : 0));
    });
}

// 1 with the PIN, 0 cancelled.
int Ask(const std::string& keyName, std::string& pin)
{
    namespace dlg = QelCardDialogs;
    dlg::PinDialog dialog;
    dialog.SetText(QelCardDialogs::PinRequestText(
        Tarnel::Core::SubstitutePlaceholders(dlg::Translate("MustEnterPin"), "PIN"), keyName,
        QelCardDialogs::AskingProgram()));
    dialog.SetTitle(dlg::Translate("PinDlgTitle"));
    dialog.SetMinWidth(300);
    dlg::PinEntryNormal entry("PIN");
    entry.SetFieldWidth(150);
    entry.SetPinLengthRange(1, 255);
    dialog.AddEntry(entry);
    dialog.ShowModal();
    if (!dialog.GetResult())
        return 0;
    std::string given = entry.GetPin();
    pin.assign(given);
    qelwin::SecureWipe(given);
    return 1;
}

} // namespace

int QelCardPinDialog_AskPin(const char* keyName, char* pin, size_t pinSize)
{
    if (pin == nullptr || pinSize == 0)
        return kCardPinWindowNotShown;
    pin[0] = '\0';
    if (Pause().Pausing())
        return kCardPinWindowCancelled;
    std::lock_guard<std::mutex> lock(WindowMutex());
    // A request that waited for the window the user just cancelled.
    if (Pause().Pausing())
        return kCardPinWindowCancelled;
    try {
        LoadTextsOnce();
        const bool started = QelCardDialogs::Initialize();
        if (!QelCardDialogs::IsInitialized())
            return kCardPinWindowNotShown;
        std::string entered;
        int answer = kCardPinWindowNotShown;
        try {
            answer = Ask(keyName != nullptr ? keyName : "", entered) ? kCardPinWindowGiven : kCardPinWindowCancelled;
        } catch (...) {
        }
        if (started)
            QelCardDialogs::Shutdown();
        if (answer == kCardPinWindowCancelled)
            Pause().Cancelled();
        if (answer == kCardPinWindowGiven && entered.size() >= pinSize)
            answer = kCardPinWindowCancelled;
        if (answer == kCardPinWindowGiven)
            std::memcpy(pin, entered.c_str(), entered.size() + 1);
        qelwin::SecureWipe(entered);
        return answer;
    } catch (...) {
        return kCardPinWindowNotShown;
    }
}
