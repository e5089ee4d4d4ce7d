// The library's own dialogs. They live on the card dialogs' GUI thread (the
// one toolkit thread of the process, whichever module started it); these
// calls hand construction and the modal run to it and wait.
#pragma once

#include "pki2/CardIdentifier.h"
#include "pki2/Export.h"

#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {

// Starts or joins the toolkit thread; false without a usable display.
QELPKI2_EXPORT bool StartDialogs();
QELPKI2_EXPORT void StopDialogs();

// The card-choice dialog: 1 after OK with the chosen row (-1 none) in
// `selected`, 0 after Cancel, the close box or Escape.
QELPKI2_EXPORT int ShowChooseCard(std::vector<std::unique_ptr<CardIdentifier>>& cards, int& selected);

// The PIN dialog with its keypad; an empty PIN when the user cancelled.
QELPKI2_EXPORT std::wstring ShowPinDialog(int mode, const std::string& pinName);

// The notice shown while a reader's PIN pad is in use.
class QELPKI2_EXPORT PinPadNotice {
public:
    PinPadNotice() = default;
    ~PinPadNotice();
    PinPadNotice(const PinPadNotice&) = delete;
    PinPadNotice& operator=(const PinPadNotice&) = delete;

    // Returns once the notice is on the screen; a notice already shown goes.
    void Show(const std::string& pinName, bool change);
    void Hide();

private:
    void* m_dialog = nullptr;
};

} // namespace QelPKI2Lib
