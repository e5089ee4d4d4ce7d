/*
 * Checks a PIN field twice: key by key in OnChar, and as a whole in Validate when the dialog is
 * confirmed. After a successful Validate, TransferFromWindow moves the text into the entry.
 * Refusals go through ShowError, which creates the tip at the first error and afterwards only
 * changes it. Text read from a field for checking is wiped before Validate returns.
 */
#include "Validators.h"

#include "../DialogLog.h"
#include "PinEntries.h"
#include "SecretField.h"
#include "ToolTipWin.h"
#include "carddialogs/Texts.h"

#include <wx/textctrl.h>

#include <openssl/crypto.h>

namespace QelCardDialogs::Implementation {

std::string FieldText(wxWindow* field)
{
    return SecretFieldText(field);
}

ValidatorWithToolTipErr::ValidatorWithToolTipErr()
{
    BindEvents();
}

ValidatorWithToolTipErr::ValidatorWithToolTipErr(const ValidatorWithToolTipErr& other)
    : wxValidator(other)
{
    // A copy gets its own tip when it needs one.
    BindEvents();
}

void ValidatorWithToolTipErr::BindEvents()
{
    // The virtual call is resolved when a key arrives, so a derived class's OnChar runs although
    // the binding is made in the base constructor.
    Bind(wxEVT_CHAR, [this](wxKeyEvent& event) { OnChar(event); });
    Bind(wxEVT_KILL_FOCUS, &ValidatorWithToolTipErr::OnKillFocus, this);
}

// The base refuses validation and both transfers; a concrete validator has to override all three.
bool ValidatorWithToolTipErr::Validate(wxWindow*)
{
    return false;
}

bool ValidatorWithToolTipErr::TransferToWindow()
{
    return false;
}

bool ValidatorWithToolTipErr::TransferFromWindow()
{
    return false;
}

void ValidatorWithToolTipErr::OnChar(wxKeyEvent& event)
{
    event.Skip();
    ShowError(std::string());
}

void ValidatorWithToolTipErr::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    ShowError(std::string());
}

void ValidatorWithToolTipErr::ShowError(const std::string& message)
{
    wxWindow* field = GetWindow();
    if (field == nullptr)
        return;
    if (tip == nullptr) {
        if (message.empty())
            return;
        // The tip is a child window of the field and is destroyed with it, so the validator never
        // deletes it.
        tip = new ToolTipWin(field, wxString::FromUTF8(message));
    }
    const bool wanted = !message.empty();
    // Compared with the state already asked for: a hide still pending must
    // not swallow the next error.
    if (tip->WillBeShown() != wanted) {
        tip->ScheduleShow(wanted);
        if (wanted) {
            wxBell();
            tip->RestartFade();
        }
    }
    if (wanted && tip->GetMessage() != wxString::FromUTF8(message))
        tip->SetMessage(wxString::FromUTF8(message));
}

NormalPinEntryValidator::NormalPinEntryValidator(PinEntryNormal* entry)
    : entry(entry)
{
}

// Setting a validator on a window stores a clone. The clone points to the same entry, which it
// does not own, and starts without a tip.
wxObject* NormalPinEntryValidator::Clone() const
{
    return new NormalPinEntryValidator(entry);
}

void NormalPinEntryValidator::OnChar(wxKeyEvent& event)
{
    event.Skip();
    const wxUniChar typed(event.GetUnicodeKey());
    const wxString character(typed);
    const wxScopedCharBuffer utf8 = character.utf8_str();
    // The filter judges a character by its first UTF-8 byte: an e with acute accent, C3 A9, is
    // asked about as C3.
    const unsigned char first = utf8.length() > 0 ? static_cast<unsigned char>(utf8.data()[0]) : 0;
    // Control codes such as Backspace and Tab, and keys without a character (0), must get through
    // for editing and navigation to work.
    if (first < 32 || first == 127) {
        ShowError(std::string());
        return;
    }
    if (!entry->AllowsCharacter(first)) {
        // Takes back the Skip() above, so the key stops here and the character never reaches the
        // field.
        event.Skip(false);
        ShowError(CharacterNotAllowedText(std::string(utf8.data(), utf8.length())));
        return;
    }
    auto* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (field != nullptr && field->GetLastPosition() >= entry->MaxLength()) {
        event.Skip(false);
        ShowError(entry->LengthErrorText());
        return;
    }
    ShowError(std::string());
}

bool NormalPinEntryValidator::Validate(wxWindow*)
{
    Detail::Log(Detail::LevelDebug, "Normal PIN entry validation request");
    std::string candidate = FieldText(GetWindow());
    bool accepted = true;
    // Text can arrive without key presses (pasted, from an input method):
    // the character filter and the maximum apply to the whole text here.
    std::string refused;
    for (size_t i = 0; i < candidate.size() && refused.empty(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(candidate[i]);
        // With the digit filter and the bytes 31 C3 A9 32, the loop passes 31 and refuses C3; end
        // then moves past A9, so the message shows the whole character and not half of it.
        if ((byte & 0xC0) == 0x80)
            continue; // inside a character: its first byte decides
        if (byte < 32 || byte == 127 || !entry->AllowsCharacter(byte)) {
            size_t end = i + 1;
            while (end < candidate.size() && (static_cast<unsigned char>(candidate[end]) & 0xC0) == 0x80)
                ++end;
            refused = candidate.substr(i, end - i);
        }
    }
    // One refusal at a time: characters first, then length, then the caller's check, which
    // therefore sees only text that passed the other two.
    if (!refused.empty()) {
        Detail::Log(Detail::LevelWarning, "Pin holds a character that is not allowed");
        ShowError(CharacterNotAllowedText(refused));
        Wipe(refused);
        accepted = false;
    } else if (static_cast<long long>(candidate.size()) < entry->MinLength() ||
               (entry->MaxLength() > 0 && static_cast<long long>(candidate.size()) > entry->MaxLength())) {
        Detail::Log(Detail::LevelWarning, "Pin length too small");
        ShowError(entry->LengthErrorText());
        accepted = false;
    } else if (!entry->PassesCheck(candidate)) {
        Detail::Log(Detail::LevelWarning, "Enforced charsets not present");
        ShowError(RequiredCharClassNotPresentText());
        accepted = false;
    }
    // Every outcome comes through here, which is why the branches set a flag instead of returning.
    Wipe(candidate);
    return accepted;
}

bool NormalPinEntryValidator::TransferToWindow()
{
    return true;
}

// Reads the field afresh, as Validate has wiped its own copy, and hands the string over to the
// entry.
bool NormalPinEntryValidator::TransferFromWindow()
{
    entry->TakePin(FieldText(GetWindow()));
    return true;
}

PinEntryWithVerifyValidator::PinEntryWithVerifyValidator(PinEntryWithVerify* entry)
    : entry(entry)
{
}

wxObject* PinEntryWithVerifyValidator::Clone() const
{
    return new PinEntryWithVerifyValidator(entry);
}

bool PinEntryWithVerifyValidator::Validate(wxWindow*)
{
    Detail::Log(Detail::LevelInfo, "Verification PIN entry validation request");
    std::string verification = FieldText(GetWindow());
    // If the first field no longer exists, this reads as empty text. Two empty fields count as
    // equal; whether an empty PIN is acceptable is for the first field's validator.
    std::string original = FieldText(entry->First().Field());
    const bool same = verification == original;
    Wipe(verification);
    Wipe(original);
    if (!same)
        ShowError(PinsDontMatchText(entry->GetLabel()));
    return same;
}

bool PinEntryWithVerifyValidator::TransferToWindow()
{
    return true;
}

bool PinEntryWithVerifyValidator::TransferFromWindow()
{
    // By now both fields hold the same text, so taking the second one is enough for the outer
    // entry.
    entry->TakePin(FieldText(GetWindow()));
    return true;
}

} // namespace QelCardDialogs::Implementation
