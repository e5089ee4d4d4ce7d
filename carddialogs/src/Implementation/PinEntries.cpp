/*
 * Builds the controls of a PIN dialog's entries and keeps what the user enters until it is read.
 * An entry is configured first, then CreateControls adds its controls to a sizer; the field width
 * is read only at that moment, while a later length range or field validator still reaches a live
 * field. At OK the validators call back into AllowsCharacter and PassesCheck and hand the text
 * over through TakePin. A PIN asked twice is made of two normal entries in one framed panel, and a
 * check box copies its value into shared state on the OK click.
 */
#include "PinEntries.h"

#include "../DialogLog.h"
#include "Validators.h"
#include "carddialogs/Texts.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <openssl/crypto.h>

#include <cctype>

namespace QelCardDialogs::Implementation {

namespace {

// Borders across the sizer's direction: left and right in a column, top and
// bottom in a row.
int CrossBorders(wxSizer* sizer)
{
    // A static box sizer is a box sizer too, so the fields inside a verify frame follow that
    // frame's orientation. A sizer of another kind counts as a column.
    auto* box = dynamic_cast<wxBoxSizer*>(sizer);
    return box != nullptr && box->GetOrientation() == wxHORIZONTAL ? (wxTOP | wxBOTTOM) : (wxLEFT | wxRIGHT);
}

wxWindow* ContainingWindow(wxSizer* sizer)
{
    return sizer->GetContainingWindow();
}

} // namespace

void Wipe(std::string& secret)
{
    // clear() alone would leave the characters in the buffer, and a plain memset could be
    // optimised away. The size is still needed here, so clear() comes last.
    if (!secret.empty())
        OPENSSL_cleanse(&secret[0], secret.size());
    secret.clear();
}

PinEntry::PinEntry(std::string label, std::string messageName)
    : label(std::move(label))
    , messageName(std::move(messageName))
{
}

PinEntry::~PinEntry()
{
    Wipe(pin);
}

void PinEntry::SetFieldWidth(int pixels)
{
    width = pixels;
}

void PinEntry::TakePin(std::string value)
{
    // The old characters go first: the move below may free or reuse their buffer without
    // overwriting it.
    Wipe(pin);
    pin = std::move(value);
    // Set for an empty value as well, so an accepted empty PIN differs from no PIN.
    hasPin = true;
}

// Until the caller sets its own functions, only digits pass and the PIN check accepts everything.
PinEntryNormal::PinEntryNormal(std::string label, std::string messageName)
    : PinEntry(std::move(label), std::move(messageName))
    , characterFilter([](unsigned char byte) { return std::isdigit(byte) != 0; })
    , pinCheck([](const std::string&) { return true; })
{
}

PinEntryNormal::~PinEntryNormal() = default;

void PinEntryNormal::CreateControls(wxSizer* sizer)
{
    wxWindow* parent = ContainingWindow(sizer);
    const int borders = CrossBorders(sizer);
    auto* caption = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(label + ":"), wxDefaultPosition,
                                     wxDefaultSize, 0, "staticText");
    sizer->Add(caption, 0, borders, 5);

    auto* text = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                wxDefaultValidator, "text");
    field = text;
    // Zero means no limit to the control. A negative maximum must not reach the cast, where it
    // would become a huge unsigned number.
    text->SetMaxLength(static_cast<unsigned long>(maxLength > 0 ? maxLength : 0));
    text->SetMaxSize(wxSize(width, -1));
    // Enter acts as a click on the dialog's OK button. Taken as the key goes
    // down: the text control's own handling of Enter copies the PIN.
    text->Bind(wxEVT_KEY_DOWN, [text](wxKeyEvent& key) {
        if (key.GetKeyCode() != WXK_RETURN && key.GetKeyCode() != WXK_NUMPAD_ENTER) {
            // Every other key goes on to the control, or nothing could be typed.
            key.Skip();
            return;
        }
        wxWindow* top = wxGetTopLevelParent(text);
        if (top == nullptr)
            return;
        // The click carries the OK button as its source because CheckmarkEntry's handler looks at
        // the event object. It is queued, not processed at once, so that the key handler returns
        // before the dialog reacts.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(top->FindWindow(wxID_OK));
        top->GetEventHandler()->AddPendingEvent(click);
    });
    // A validator given through SetFieldValidator replaces the normal one, and with it the
    // character, length and PIN checks that one makes.
    if (fieldValidator)
        text->SetValidator(*fieldValidator);
    else
        text->SetValidator(NormalPinEntryValidator(this));
    sizer->Add(text, 0, wxEXPAND | borders, 5);
}

void PinEntryNormal::SetPinLengthRange(int minimum, int maximum)
{
    minLength = minimum;
    maxLength = maximum;
    if (field)
        field->SetMaxLength(static_cast<unsigned long>(maximum > 0 ? maximum : 0));
}

void PinEntryNormal::SetCharacterFilter(CharacterFilter filter)
{
    characterFilter = std::move(filter);
}

void PinEntryNormal::SetPinCheck(PinCheck check)
{
    pinCheck = std::move(check);
}

bool PinEntryNormal::AllowsCharacter(unsigned char byte) const
{
    // A caller's function that fails refuses the character; nothing of it
    // may unwind through the toolkit.
    try {
        // An empty function throws std::bad_function_call and so ends in a refusal too.
        return characterFilter(byte);
    } catch (const std::exception& e) {
        Detail::Log(Detail::LevelError, std::string("Caught std::exception in character filter: ") + e.what());
    } catch (...) {
        Detail::Log(Detail::LevelError, "Caught exception in character filter");
    }
    return false;
}

bool PinEntryNormal::PassesCheck(const std::string& candidate) const
{
    // As with the character filter, a check that throws counts as failed and the PIN is refused.
    try {
        return pinCheck(candidate);
    } catch (const std::exception& e) {
        Detail::Log(Detail::LevelError, std::string("Caught std::exception in PIN check: ") + e.what());
    } catch (...) {
        Detail::Log(Detail::LevelError, "Caught exception in PIN check");
    }
    return false;
}

std::string PinEntryNormal::LengthErrorText() const
{
    return PinLenOutOfRangeText(GetMessageName(), minLength, maxLength);
}

void PinEntryNormal::SetFieldValidator(const wxValidator& validator)
{
    // The clone is kept for a CreateControls still to come; a field that already exists gets the
    // validator now.
    fieldValidator.reset(static_cast<wxValidator*>(validator.Clone()));
    if (field)
        field->SetValidator(validator);
}

// The parameter is already moved from when the members are built, so they read this->label. Both
// inner entries take that label as message name: a length error then names the PIN and not the
// prompt.
PinEntryWithVerify::PinEntryWithVerify(std::string label, TextFunction firstPrompt)
    : PinEntry(std::move(label), std::string())
    , first(firstPrompt != nullptr ? firstPrompt(this->label) : this->label, this->label)
    , second(VerifyPinText(this->label), this->label)
{
}

PinEntryWithVerify::~PinEntryWithVerify() = default;

void PinEntryWithVerify::CreateControls(wxSizer* sizer)
{
    wxWindow* parent = ContainingWindow(sizer);
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                              "panel");
    // Lets the dialog's validation and data transfer descend to the fields inside the panel.
    panel->SetExtraStyle(panel->GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* boxSizer = dynamic_cast<wxBoxSizer*>(sizer);
    const int orientation = boxSizer != nullptr ? boxSizer->GetOrientation() : wxVERTICAL;
    auto* box = new wxStaticBoxSizer(orientation, panel, wxString::FromUTF8(label));
    // Must precede the two calls below: they take the parent of their controls from the sizer,
    // which has a containing window only once it is set on the panel.
    panel->SetSizer(box);
    first.CreateControls(box);
    second.CreateControls(box);
    // Replaces the normal validator that CreateControls has just set: the second field is only
    // compared with the first, whose own validator checks characters and length.
    if (wxTextCtrl* verification = second.Field())
        verification->SetValidator(PinEntryWithVerifyValidator(this));
    box->AddSpacer(2);
    sizer->AddSpacer(3);
}

void PinEntryWithVerify::SetFieldWidth(int pixels)
{
    // The inner entries create the text fields, so the width has to reach them as well.
    PinEntry::SetFieldWidth(pixels);
    first.SetFieldWidth(pixels);
    second.SetFieldWidth(pixels);
}

void PinEntryWithVerify::SetPinLengthRange(int minimum, int maximum)
{
    first.SetPinLengthRange(minimum, maximum);
    second.SetPinLengthRange(minimum, maximum);
}

void PinEntryWithVerify::SetCharacterFilter(CharacterFilter filter)
{
    first.SetCharacterFilter(filter);
    second.SetCharacterFilter(std::move(filter));
}

void PinEntryWithVerify::SetPinCheck(PinCheck check)
{
    first.SetPinCheck(check);
    second.SetPinCheck(std::move(check));
}

CheckmarkEntry::CheckmarkEntry(std::string label, bool initialState)
    : label(std::move(label))
    , state(std::make_shared<State>(State{initialState, nullptr}))
{
}

CheckmarkEntry::~CheckmarkEntry() = default;

void CheckmarkEntry::CreateControls(wxSizer* sizer)
{
    wxWindow* parent = ContainingWindow(sizer);
    auto* check = new wxCheckBox(parent, wxID_ANY, wxString::FromUTF8(label), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "check");
    check->SetValue(state->checkState);
    state->box = check;
    sizer->Add(check, 0, wxLEFT | wxRIGHT, 5);

    wxWindow* top = wxGetTopLevelParent(parent);
    std::shared_ptr<State> shared = state;
    // Bound to the top-level window, which the button's click reaches as it propagates upwards.
    // Skip() keeps the dialog's own handling of the button going.
    top->Bind(wxEVT_BUTTON, [shared](wxCommandEvent& event) {
        event.Skip();
        auto* button = dynamic_cast<wxButton*>(event.GetEventObject());
        // Cancel leaves the earlier state in place. The weak reference is null once the check box
        // is destroyed, and the last state then stays.
        if (button != nullptr && button->GetId() == wxID_OK && shared->box)
            shared->checkState = shared->box->GetValue();
    });
}

} // namespace QelCardDialogs::Implementation
