#pragma once
// Validators of the PIN fields: they filter typed characters, check the PIN
// at OK and show their refusals in a red tip above the field.

#include <wx/validate.h>

#include <string>

class wxFocusEvent;
class wxKeyEvent;

namespace QelCardDialogs::Implementation {

class PinEntryNormal;
class PinEntryWithVerify;
class ToolTipWin;

class ValidatorWithToolTipErr : public wxValidator {
public:
    ValidatorWithToolTipErr();
    ValidatorWithToolTipErr(const ValidatorWithToolTipErr& other);

    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    virtual void OnChar(wxKeyEvent& event);

    // An empty message hides the tip.
    void ShowError(const std::string& message);

private:
    void OnKillFocus(wxFocusEvent& event);
    void BindEvents();

    ToolTipWin* tip = nullptr;
};

class NormalPinEntryValidator : public ValidatorWithToolTipErr {
public:
    explicit NormalPinEntryValidator(PinEntryNormal* entry);
    wxObject* Clone() const override;
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;
    void OnChar(wxKeyEvent& event) override;

private:
    PinEntryNormal* entry;
};

class PinEntryWithVerifyValidator : public ValidatorWithToolTipErr {
public:
    explicit PinEntryWithVerifyValidator(PinEntryWithVerify* entry);
    wxObject* Clone() const override;
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

private:
    PinEntryWithVerify* entry;
};

// The field's text as UTF-8; wipes the toolkit copies it went through.
std::string FieldText(wxWindow* field);

} // namespace QelCardDialogs::Implementation
