#pragma once
// The modal PIN dialog: entries, an optional on-screen keypad, OK and Cancel.
// GUI thread only.

#include "Dialog.h"

class wxBoxSizer;
class wxGridSizer;
class wxTextCtrl;

namespace QelCardDialogs::Implementation {

class PinDlgEntry;

class PinDialog : public Dialog {
public:
    PinDialog();
    ~PinDialog() override;

    void AddEntry(PinDlgEntry& entry);
    void AddKeypad(bool shuffle, bool largeKeys);
    void PreShowCallback(int argument) override;

private:
    void OnDigit(int digit);
    void OnBackspace();

    wxBoxSizer* entries = nullptr;
    wxGridSizer* keypad = nullptr;
    wxTextCtrl* keypadTarget = nullptr;
};

} // namespace QelCardDialogs::Implementation
