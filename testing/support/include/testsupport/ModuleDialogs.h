// Test support: the dialogs that a loaded module (the minidriver, the
// PKCS#11 module) shows on its card dialogs' GUI thread, found and answered from the test's thread as a user
// would: PIN fields filled, check boxes and choices set, OK, Cancel and the
// message boxes' buttons pressed, screenshots taken. The windows are the
// toolkit's own (one toolkit per process), so the test reaches them without
// any hook inside the module.
#pragma once

#include <string>
#include <vector>

namespace TestSupport {

// What a shown window of the module offers.
struct ShownDialog {
    enum Kind { None, PinDialog, ChoiceDialog, ActionDialog, MessageBox } kind = None;
    void* window = nullptr;
    std::string title;
    std::string text;
    // Captions of the entries' fields, check boxes, choices and buttons.
    std::vector<std::string> captions;
    std::vector<std::string> checkBoxes;
    std::vector<std::string> choices;
    std::vector<std::string> buttons;
    // Captions of the buttons that are shown but cannot be pressed.
    std::vector<std::string> disabledButtons;
    int fields = 0;
    // Screen rectangle.
    int x = 0, y = 0, width = 0, height = 0;
};

// The window of the module shown now; a window of kind None when none is.
ShownDialog ShownDialogNow();
// Waits (bounded) for the next window of the module to be shown; a window
// of kind None when none came.
ShownDialog WaitForDialog();

// PIN dialogs: fills the fields in order, sets the check boxes, then OK.
void EnterPins(const ShownDialog& dialog, const std::vector<std::string>& values,
               const std::vector<bool>& checks = {});
// Choice dialogs: picks a choice by index, then OK.
void Choose(const ShownDialog& dialog, int index);
// A button of a dialog by its caption.
void Click(const ShownDialog& dialog, const std::string& caption);
// Cancel of a dialog.
void Cancel(const ShownDialog& dialog);
// Message boxes: the button with this caption ("Yes", "No", "OK").
void Answer(const ShownDialog& dialog, const std::string& button);
// Waits until the window is gone.
bool WaitGone(const ShownDialog& dialog);

// A screenshot of the whole screen once the dialog is drawn; true when the
// file was written and the dialog's area shows drawn content.
bool Screenshot(const ShownDialog& dialog, const std::string& path);

} // namespace TestSupport
