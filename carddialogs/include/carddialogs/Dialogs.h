#pragma once
// Handles of the card dialogs, usable from any thread except the GUI thread:
// each operation runs on the library's GUI thread and waits for it. Every
// operation throws std::runtime_error when the GUI thread does not run, and
// rethrows what the dialog raised while serving it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QelCardDialogs {

namespace Implementation {
class Dialog;
class PinDlgEntry;
} // namespace Implementation

class Dialog {
public:
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    void SetMaxWidth(int width);
    void SetMinWidth(int width);
    void SetText(const std::string& text);
    void SetTitle(const std::string& title);
    // Shows the window without waiting for it to close.
    void Show(int argument = 0);
    // Runs the dialog modally; the outcome is read with GetResult.
    void ShowModal(int argument = 0);
    // Whether the last modal run ended with OK.
    bool GetResult();

protected:
    explicit Dialog(std::unique_ptr<Implementation::Dialog> implementation);
    std::unique_ptr<Implementation::Dialog> implementation;
};

class PinPadDialog : public Dialog {
public:
    PinPadDialog();
    // A Windows BMP image file.
    void SetImage(const unsigned char* bmp, std::size_t length);
    void Hide();
};

class ChoiceDialog : public Dialog {
public:
    explicit ChoiceDialog(std::vector<std::string> choices);
    // The index chosen in the last modal run that ended with OK.
    unsigned int GetSelection();
    bool GetResult();
};

class PinDlgEntry;

class PinDialog : public Dialog {
public:
    PinDialog();
    void AddEntry(PinDlgEntry& entry);
    void AddKeypad(bool shuffle, bool largeKeys);
};

class ActionDialog : public Dialog {
public:
    ActionDialog();
    // Adds a button that runs `action` on the GUI thread when clicked (the
    // action must not call this library). A failing action ends the dialog
    // and ShowModal rethrows its exception.
    void AddAction(std::string label, std::function<void()> action, bool closeAfter);
};

class PinDlgEntry {
public:
    virtual ~PinDlgEntry();
    PinDlgEntry(const PinDlgEntry&) = delete;
    PinDlgEntry& operator=(const PinDlgEntry&) = delete;

protected:
    explicit PinDlgEntry(std::unique_ptr<Implementation::PinDlgEntry> implementation);
    std::unique_ptr<Implementation::PinDlgEntry> implementation;

    friend class PinDialog;
};

class PinEntry : public PinDlgEntry {
public:
    // The PIN taken over when the dialog closed with OK. The caller should
    // wipe its copy after use.
    std::string GetPin();
    bool HasPin();
    void SetPinLengthRange(int minimum, int maximum);
    void SetFieldWidth(int value);
    // The functions run on the GUI thread and must not call this library.
    void SetCharacterFilter(std::function<bool(unsigned char)> filter);
    void SetPinCheck(std::function<bool(const std::string&)> check);

protected:
    using PinDlgEntry::PinDlgEntry;
};

class PinEntryNormal : public PinEntry {
public:
    explicit PinEntryNormal(const std::string& label);
};

class PinEntryWithVerify : public PinEntry {
public:
    using TextFunction = std::string (*)(const std::string& label);
    // `firstPrompt` gives the first field's prompt from the label (the label
    // itself without one).
    explicit PinEntryWithVerify(const std::string& label, TextFunction firstPrompt = nullptr);
};

class CheckmarkEntry : public PinDlgEntry {
public:
    CheckmarkEntry(std::string label, bool initialState);
    bool IsChecked();
};

} // namespace QelCardDialogs
