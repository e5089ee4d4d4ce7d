/*
 * Builds the PIN dialog: a column of entries, an optional on-screen keypad, and OK and Cancel.
 * Entries and keypad have to be added before showing, because PreShowCallback then finds the text
 * fields, tracks which one has the focus and makes them read-only when there is a keypad. Digit
 * keys act on that tracked field and pass through its validator like typed characters. On
 * destruction the fields are cleared before the window goes.
 */
#include "PinDialog.h"

#include "../DialogLog.h"
#include "KeypadOrder.h"
#include "PinEntries.h"
#include "SecretField.h"
#include "WxSingleFireEvent.h"
#include "carddialogs/Texts.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include <deque>

namespace QelCardDialogs::Implementation {

namespace {

// Large keys get a font three times the size, in bold. The toolkit may
// measure a control with its new font only once it is shown, so the key's
// minimum size is worked out here from the label's extent in that font.
void MakeLarge(wxButton* key)
{
    const wxSize normal = key->GetBestSize();
    const wxSize normalLabel = key->GetTextExtent(key->GetLabel());
    key->SetFont(key->GetFont().Scaled(3.0f).Bold());
    // The key's own padding is kept: best size minus the normal label, plus the large label. An
    // 80x25 key whose label grows from 10x15 to 30x45 gets 100x55.
    key->SetMinSize(normal - normalLabel + key->GetTextExtent(key->GetLabel()));
}

// Works through the whole subtree, so fields nested in panels are reached too.
void ClearFields(wxWindow* window)
{
    ClearSecretField(window);
    for (wxWindow* child : window->GetChildren())
        ClearFields(child);
}

} // namespace

PinDialog::PinDialog()
    : Dialog(true, true)
{
    entries = new wxBoxSizer(wxVERTICAL);
    column->Add(entries, 0, wxEXPAND);
    column->AddSpacer(5);
    keypad = new wxGridSizer(4, 3, 5, 5);
    column->Add(keypad, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    auto* ok = new wxButton(dialog, wxID_OK, wxString::FromUTF8(OkText()), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    auto* cancel = new wxButton(dialog, wxID_CANCEL, wxString::FromUTF8(CancelText()), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "button");
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(cancel, 0, wxRIGHT | wxTOP | wxBOTTOM, 5);
}

// Runs before the base destructor deletes the window, so the fields still exist here. If the
// toolkit has already deleted the window, there is nothing left to clear.
PinDialog::~PinDialog()
{
    // Emptying the fields makes the toolkit wipe the PIN text it holds.
    if (dialog)
        for (wxWindow* window : dialog->GetChildren())
            ClearFields(window);
}

void PinDialog::AddEntry(PinDlgEntry& entry)
{
    entry.CreateControls(entries);
}

void PinDialog::AddKeypad(bool shuffle, bool largeKeys)
{
    for (int digit : KeypadOrder(shuffle)) {
        auto* key = new wxButton(dialog, wxID_ANY, wxString::Format("%d", digit), wxDefaultPosition, wxDefaultSize,
                                 0, wxDefaultValidator, "button");
        if (largeKeys)
            MakeLarge(key);
        key->Bind(wxEVT_BUTTON, [this, digit](wxCommandEvent&) { OnDigit(digit); });
        keypad->Add(key, 0, 0, 0);
    }
    // The ten digits fill places 0 to 9. The spacer pushes the last digit to place 10 and
    // backspace takes 11, so the bottom row is spacer, digit, backspace under three rows of
    // digits.
    keypad->Insert(9, 1, 1);

    auto* backspace = new wxButton(dialog, wxID_ANY, "<<<", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "button");
    if (largeKeys) {
        MakeLarge(backspace);
        // The wide label must not make it larger than a digit key.
        const wxSize digitKey = keypad->GetItem(std::size_t(0))->GetWindow()->GetMinSize();
        backspace->SetMaxSize(digitKey);
        backspace->SetMinSize(digitKey);
    }
    backspace->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBackspace(); });
    keypad->Add(backspace, 0, 0, 0);
}

void PinDialog::OnDigit(int digit)
{
    // No target is known until the dialog has been shown with at least one text field.
    if (keypadTarget == nullptr)
        return;
    const wxChar character = static_cast<wxChar>('0' + digit);
    wxKeyEvent typed(wxEVT_CHAR);
    typed.m_keyCode = character;
    typed.m_uniChar = character;
    typed.SetEventObject(keypadTarget);
    // The entry's validator applies its filter and length exactly as for a
    // typed character; an event it lets through is skipped.
    typed.Skip();
    // Without a validator the skip flag set above stands and the digit is appended. Read-only mode
    // blocks the user's typing, not AppendText or Remove.
    if (wxValidator* validator = keypadTarget->GetValidator())
        validator->ProcessEvent(typed);
    if (typed.GetSkipped())
        keypadTarget->AppendText(wxString(character));
    keypadTarget->SetFocusFromKbd();
}

void PinDialog::OnBackspace()
{
    if (keypadTarget == nullptr)
        return;
    const long last = keypadTarget->GetLastPosition();
    if (last > 0)
        keypadTarget->Remove(last - 1, last);
    keypadTarget->SetFocusFromKbd();
}

void PinDialog::PreShowCallback(int)
{
    Detail::TraceScope trace(__FILE__, __LINE__, "QelCardDialogs::Implementation::PinDialog::PreShowCallback",
                             Detail::LevelInfo);
    if (wxWindow* first = dialog->FindWindow("text"))
        first->SetFocus();

    const bool hasKeypad = keypad->GetItemCount() > 0;
    std::deque<wxWindow*> pending{dialog};
    while (!pending.empty()) {
        wxWindow* window = pending.front();
        pending.pop_front();
        auto* field = dynamic_cast<wxTextCtrl*>(window);
        if (field == nullptr) {
            for (wxWindow* child : window->GetChildren())
                pending.push_back(child);
            continue;
        }
        // The first field found becomes the target unless a later one has the focus, so the keypad
        // works before any focus event arrives.
        if (keypadTarget == nullptr || wxWindow::FindFocus() == field)
            keypadTarget = field;
        field->Bind(wxEVT_SET_FOCUS, [this, field](wxFocusEvent& event) {
            event.Skip();
            keypadTarget = field;
        });
        if (hasKeypad) {
            field->SetEditable(false);
            // Each field has its own hook on the dialog, and skipping lets them all run, so one
            // Tab makes every field editable until its next idle event turns it read-only again.
            dialog->Bind(wxEVT_CHAR_HOOK, [field](wxKeyEvent& event) {
                event.Skip();
                const int key = event.GetKeyCode();
                if (key == WXK_TAB || key == WXK_NUMPAD_TAB) {
                    field->SetEditable(true);
                    WxSingleFireEvent<wxIdleEvent>::Bind(field, wxEVT_IDLE, [field]() { field->SetEditable(false); });
                }
            });
        }
    }
}

} // namespace QelCardDialogs::Implementation
