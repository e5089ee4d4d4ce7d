/*
 * Splits an entry into the part that builds controls, PinDlgEntry, and the part that configures
 * and returns a PIN, PinEntry. Entries own the data and the toolkit owns the controls, so these
 * are held by weak references that turn null when their window destroys them. The validators keep
 * plain pointers back to the entries, so an entry must outlive its fields.
 */
#pragma once
// The entries of a PIN dialog: a masked PIN field, a PIN asked twice, and a
// check box. GUI thread only.

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>

class wxSizer;
class wxValidator;

namespace QelCardDialogs::Implementation {

class PinDlgEntry {
public:
    virtual ~PinDlgEntry() = default;
    // The sizer must already belong to a window, which becomes the parent of the new controls.
    virtual void CreateControls(wxSizer* sizer) = 0;
};

class PinEntry : public PinDlgEntry {
public:
    using CharacterFilter = std::function<bool(unsigned char)>;
    using PinCheck = std::function<bool(const std::string&)>;

    PinEntry(std::string label, std::string messageName);
    ~PinEntry() override;

    virtual void SetFieldWidth(int pixels);
    virtual void SetPinLengthRange(int minimum, int maximum) = 0;
    virtual void SetCharacterFilter(CharacterFilter filter) = 0;
    virtual void SetPinCheck(PinCheck check) = 0;

    // Returns a reference to the wiped-on-destruction string; a copy made by the caller is the
    // caller's to wipe.
    const std::string& GetPin() const { return pin; }
    bool HasPin() const { return hasPin; }
    // Takes the PIN over; the previous value is wiped.
    void TakePin(std::string value);
    const std::string& GetLabel() const { return label; }
    // Falls back to the label, so error texts have a name even when none was given.
    const std::string& GetMessageName() const { return messageName.empty() ? label : messageName; }

protected:
    // Maximum field width in pixels, read by CreateControls; -1 sets no maximum.
    int width = -1;
    std::string label;
    std::string messageName;
    std::string pin;
    // False until the first TakePin and never reset.
    bool hasPin = false;
};

class PinEntryNormal : public PinEntry {
public:
    PinEntryNormal(std::string label, std::string messageName);
    ~PinEntryNormal() override;

    void CreateControls(wxSizer* sizer) override;
    void SetPinLengthRange(int minimum, int maximum) override;
    void SetCharacterFilter(CharacterFilter filter) override;
    void SetPinCheck(PinCheck check) override;

    // Used by the validators, on the GUI thread.
    bool AllowsCharacter(unsigned char byte) const;
    // Gets the whole text, after the characters and the length have passed.
    bool PassesCheck(const std::string& candidate) const;
    std::string LengthErrorText() const;
    int MinLength() const { return minLength; }
    int MaxLength() const { return maxLength; }
    wxTextCtrl* Field() const { return field.get(); }
    void SetFieldValidator(const wxValidator& validator);

private:
    // Both limits are compared with the size in UTF-8 bytes at OK, where a maximum of 0 sets no
    // upper limit.
    int minLength = 0;
    int maxLength = 0;
    CharacterFilter characterFilter;
    PinCheck pinCheck;
    // An owned clone; null selects the normal validator.
    std::unique_ptr<wxValidator> fieldValidator;
    wxWeakRef<wxTextCtrl> field;
};

class PinEntryWithVerify : public PinEntry {
public:
    using TextFunction = std::string (*)(const std::string& label);

    PinEntryWithVerify(std::string label, TextFunction firstPrompt);
    ~PinEntryWithVerify() override;

    void CreateControls(wxSizer* sizer) override;
    void SetFieldWidth(int pixels) override;
    void SetPinLengthRange(int minimum, int maximum) override;
    void SetCharacterFilter(CharacterFilter filter) override;
    void SetPinCheck(PinCheck check) override;

    PinEntryNormal& First() { return first; }
    PinEntryNormal& Second() { return second; }

private:
    // These two supply the fields and the checks, while the accepted PIN is stored in the outer
    // entry's own pin, taken from the second field.
    PinEntryNormal first;
    PinEntryNormal second;
};

class CheckmarkEntry : public PinDlgEntry {
public:
    CheckmarkEntry(std::string label, bool initialState);
    ~CheckmarkEntry() override;

    void CreateControls(wxSizer* sizer) override;
    bool IsChecked() const { return state->checkState; }

private:
    // Shared with the dialog's click handler, which may outlive the entry.
    struct State {
        // Starts as the initial state and changes only on a click on OK, so IsChecked() does not
        // follow the box while the dialog is open.
        bool checkState;
        wxWeakRef<wxCheckBox> box;
    };
    std::string label;
    std::shared_ptr<State> state;
};

// Overwrites a string's characters before it is released.
void Wipe(std::string& secret);

} // namespace QelCardDialogs::Implementation
