/*
 * Builds the modal windows for choosing a card and for entering a PIN, plus a notice without
 * buttons that stays up while the caller goes on working. The button handlers store their result
 * in a member and then queue EndModal, so callers read GetSelectedIndex or GetPin after ShowModal
 * has returned. Digits stay in the GTK field until OK copies them into m_pin, and the field is
 * emptied right after. The notice works differently: its idle handler leaves the event loop early,
 * and closing the window is left to a later EndModal.
 */
#include "GUI/CardDialogs.h"

#include "pki2/GlobalOpts.h"
#include "pki2/Log.h"

#include <wx/statbox.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace QelPKI2Lib {

namespace {

std::wstring Text(const char* key)
{
    return GlobalOpts::GetInstance().m_dictionary.TranslateW(key);
}

std::wstring Format(const char* key, const std::string& pinName)
{
    return GlobalOpts::GetInstance().m_dictionary.TranslateFormatW(key, std::wstring(pinName.begin(), pinName.end()));
}

constexpr long kFrameStyle = wxDEFAULT_FRAME_STYLE;

// The PIN field as GTK holds it. Its characters are read in place from
// GTK's own buffer, which GTK wipes whenever it lets it go, and changed one
// character at a time: the toolkit's conversions (to wide text and back,
// for each value read or set) and the signals that carry a whole new text
// would leave copies of the PIN behind in freed memory.
GtkEntry* PinEntry(wxTextCtrl* field)
{
    // Null when the native widget is missing or is not a single-line entry; both callers check for
    // it and then leave the field alone.
    auto* widget = static_cast<GtkWidget*>(field->GetHandle());
    return widget != nullptr && GTK_IS_ENTRY(widget) ? GTK_ENTRY(widget) : nullptr;
}

} // namespace

// The fill has to come before clear(), which only sets the length to zero and leaves the
// characters in the buffer. Just the current length is overwritten: copies left by an earlier
// reallocation are out of reach, so a secret that is built up step by step needs its room reserved
// first, as Pkcs11PinDialog::OnButton does.
void WipeText(std::wstring& text)
{
    std::fill(text.begin(), text.end(), L'\0');
    text.clear();
}

void WipeText(wxString& text)
{
    // The characters live in the string's own buffer.
    wchar_t* characters = const_cast<wchar_t*>(text.wc_str());
    std::fill(characters, characters + text.length(), L'\0');
    text.clear();
}

wxBEGIN_EVENT_TABLE(ChooseCard, wxModalWindow)
    EVT_BUTTON(wxID_OK, ChooseCard::OnButton)
    EVT_BUTTON(wxID_CANCEL, ChooseCard::OnButton)
wxEND_EVENT_TABLE()

ChooseCard::ChooseCard(std::vector<std::unique_ptr<CardIdentifier>>& cards)
    : wxModalWindow(nullptr, wxID_ANY, Text("ChooseCardCaption"), wxDefaultPosition, wxSize(620, 250), kFrameStyle,
                    "modalwindow")
{
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_listSizer = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, Text("ChooseCardList"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
        wxVERTICAL);
    m_list = new ListBox(m_listSizer->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(-1, 130), wxLC_REPORT,
                         wxDefaultValidator, "listCtrl");
    m_readerColumn = static_cast<int16_t>(m_list->AddColumn(Text("ChooseCardReaderName"), 240));
    m_cardColumn = static_cast<int16_t>(m_list->AddColumn(Text("ChooseCardName"), 150));
    m_providerColumn = static_cast<int16_t>(m_list->AddColumn(Text("ChooseCardProvider"), 180));
    // Rows are added in the order of the cards, so the selected row serves as an index into the
    // caller's vector. The vector is read here and no reference to it is kept.
    for (const auto& card : cards)
        m_list->AddRow({card->GetReaderName(), card->GetCardName(), card->GetProviderName()});
    m_listSizer->Add(m_list, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    m_listSizer->AddSpacer(10);
    m_mainSizer->Add(m_listSizer, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    m_buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    m_buttonSizer->AddStretchSpacer();
    m_ok = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxSize(80, 22), 0, wxDefaultValidator, "button");
    m_ok->SetFocus();
    m_ok->SetDefault();
    m_buttonSizer->Add(m_ok);
    m_buttonSizer->AddSpacer(20);
    m_cancel = new wxButton(this, wxID_CANCEL, Text("BtnCancel"), wxDefaultPosition, wxSize(80, 22), 0,
                            wxDefaultValidator, "button");
    m_buttonSizer->Add(m_cancel);
    m_buttonSizer->AddStretchSpacer();
    m_mainSizer->Add(m_buttonSizer, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

// Stores the row for Cancel as well as for OK, so the index alone does not tell whether the user
// agreed. The modal code does: 1 for OK, 0 for Cancel.
void ChooseCard::OnButton(wxCommandEvent& event)
{
    m_selected = m_list->GetSelectedRow();
    const bool ok = event.GetId() != wxID_CANCEL;
    Log::Debug() << "Selected index: " << m_selected << ", btn: " << (ok ? "OK" : "cancel");
    const int code = ok ? 1 : 0;
    // EndModal runs from the event loop after this handler has returned; the code is captured by
    // value because the local is gone by then.
    CallAfter([this, code]() { EndModal(code); });
}

wxBEGIN_EVENT_TABLE(Pkcs11PinDialog, wxModalWindow)
    EVT_BUTTON(wxID_OK, Pkcs11PinDialog::OnButton)
    EVT_BUTTON(wxID_CANCEL, Pkcs11PinDialog::OnButton)
wxEND_EVENT_TABLE()

Pkcs11PinDialog::Pkcs11PinDialog(int /*mode*/, const std::string& pinName)
    : wxModalWindow(nullptr, wxID_ANY, Format("PinDialogCaption", pinName), wxDefaultPosition, wxSize(350, 510),
                    kFrameStyle, "modalwindow")
{
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_message = new wxStaticText(this, wxID_ANY, Format("PinDialogMsg", pinName), wxDefaultPosition, wxDefaultSize,
                                 0, "staticText");
    m_mainSizer->Add(m_message, 0, wxALL, 10);
    m_groupSizer = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxVERTICAL);
    wxWindow* group = m_groupSizer->GetStaticBox();

    m_labelRow = new wxBoxSizer(wxHORIZONTAL);
    m_labelRow->AddStretchSpacer();
    m_pinLabel = new wxStaticText(group, wxID_ANY, wxString::FromUTF8(pinName + ":"), wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText");
    m_labelRow->Add(m_pinLabel, 0, wxRIGHT | wxTOP, 5);
    // Read-only keeps the keyboard out, so digits come from the keypad; the GTK calls in
    // OnKeypadButton change the text all the same.
    m_pinText = new wxTextCtrl(group, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxTE_PASSWORD | wxTE_READONLY, wxDefaultValidator, "text");
    m_labelRow->Add(m_pinText, 0);
    m_labelRow->AddStretchSpacer();
    m_groupSizer->Add(m_labelRow, 0, wxEXPAND | wxTOP, 5);
    m_groupSizer->AddSpacer(30);

    // Twelve labels fill four rows of three from left to right. The empty one is a placeholder
    // that AddKeypadButton hides: it takes the cell before 0, so that 0, at index 10, lands in row
    // 10 / 3 = 3, column 10 % 3 = 1, under the 8.
    m_keypad = new wxGridSizer(4, 3, 10, 10);
    for (const char* label : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "<<<"})
        AddKeypadButton(label);
    m_keypadRow = new wxBoxSizer(wxHORIZONTAL);
    m_keypadRow->AddStretchSpacer();
    m_keypadRow->Add(m_keypad);
    m_keypadRow->AddStretchSpacer();
    m_groupSizer->Add(m_keypadRow, 0, wxEXPAND | wxBOTTOM, 30);
    m_mainSizer->Add(m_groupSizer, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    m_mainSizer->AddSpacer(20);

    m_buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_buttonRow->AddStretchSpacer();
    m_ok = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxSize(80, 22), 0, wxDefaultValidator, "button");
    m_ok->SetFocus();
    m_buttonRow->Add(m_ok);
    m_buttonRow->AddSpacer(20);
    m_cancel = new wxButton(this, wxID_CANCEL, Text("BtnCancel"), wxDefaultPosition, wxSize(80, 22), 0,
                            wxDefaultValidator, "button");
    m_buttonRow->Add(m_cancel);
    m_mainSizer->Add(m_buttonRow, 1, wxEXPAND | wxRIGHT, 10);
    m_mainSizer->AddSpacer(20);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

// Covers a PIN that was confirmed but never fetched with GetPin.
Pkcs11PinDialog::~Pkcs11PinDialog()
{
    WipeText(m_pin);
}

void Pkcs11PinDialog::AddKeypadButton(const wxString& label)
{
    auto* button = new wxButton(m_groupSizer->GetStaticBox(), wxID_ANY, label, wxDefaultPosition, wxSize(60, 60), 0,
                                wxDefaultValidator, "button");
    button->SetFont(wxFont(15, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    button->Bind(wxEVT_BUTTON, &Pkcs11PinDialog::OnKeypadButton, this);
    m_keypad->Add(button);
    if (label.empty())
        button->Hide();
}

void Pkcs11PinDialog::OnKeypadButton(wxCommandEvent& event)
{
    auto* button = dynamic_cast<wxButton*>(event.GetEventObject());
    if (button == nullptr)
        return;
    GtkEntry* entry = PinEntry(m_pinText);
    if (entry == nullptr)
        return;
    const wxString label = button->GetLabel();
    gint length = static_cast<gint>(gtk_entry_get_text_length(entry));
    // The range is half open: with 4 digits entered, deleting from 3 to 4 removes the last one. An
    // empty field is left as it is.
    if (label == "<<<") {
        if (length > 0)
            gtk_editable_delete_text(GTK_EDITABLE(entry), length - 1, length);
        return;
    }
    if (label.length() != 1 || label[0] < '0' || label[0] > '9')
        return;
    // NUL-terminated: the signal that carries it copies it as a string.
    const char digit[2] = {static_cast<char>(label[0]), '\0'};
    // The current length is the insert position, so the digit goes at the end. GTK writes the new
    // position back through the pointer, and the 1 counts the digit without its terminator.
    gtk_editable_insert_text(GTK_EDITABLE(entry), digit, 1, &length);
}

void Pkcs11PinDialog::OnButton(wxCommandEvent& event)
{
    WipeText(m_pin);
    if (GtkEntry* entry = PinEntry(m_pinText)) {
        if (event.GetId() == wxID_OK) {
            // Points into GTK's own buffer, so the copying must be finished before the field's
            // text is deleted below.
            const char* typed = gtk_entry_get_text(entry);
            // Room for the whole PIN up front: growing during push_back would move the characters
            // and leave partial copies in freed memory.
            m_pin.reserve(std::strlen(typed));
            for (; *typed != '\0'; ++typed)
                m_pin.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*typed)));
        }
        gtk_editable_delete_text(GTK_EDITABLE(entry), 0, -1);
    }
    // Both buttons end with code 0. Cancel shows only as an empty PIN, which OK on an empty field
    // gives as well.
    CallAfter([this]() { EndModal(0); });
}

// A moved-from string has unspecified contents; clearing it makes a second call return an empty
// PIN. Wiping the returned text is up to the caller.
std::wstring Pkcs11PinDialog::GetPin()
{
    std::wstring pin = std::move(m_pin);
    WipeText(m_pin);
    return pin;
}

wxBEGIN_EVENT_TABLE(Pkcs11PinPadDialog, wxModalWindow)
    EVT_IDLE(Pkcs11PinPadDialog::OnIdle)
wxEND_EVENT_TABLE()

Pkcs11PinPadDialog::Pkcs11PinPadDialog(const std::string& pinName, bool change)
    : wxModalWindow(nullptr, 1122, Format("PinDialogCaption", pinName), wxDefaultPosition, wxSize(350, 125), wxCAPTION,
                    "modalwindow")
{
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->AddSpacer(5);
    m_message = new wxStaticText(this, wxID_ANY, Format(change ? "PinPadChangeDialogMsg" : "PinPadDialogMsg", pinName),
                                 wxDefaultPosition, wxSize(350, 125), 0, "staticText");
    wxFont font = m_message->GetFont();
    font.SetPointSize(11);
    m_message->SetFont(font);
    m_mainSizer->Add(m_message, 0, wxALL, 10);
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);
}

// ShowModal comes back because OnIdle stops its loop, not because the notice was closed.
void Pkcs11PinPadDialog::NonBlockShow()
{
    Log::Debug() << "Showing PinPad dialog and running main event loop.";
    ShowModal();
}

void Pkcs11PinPadDialog::OnIdle(wxIdleEvent& event)
{
    // An idle event comes once the pending events are handled, so the first one under the running
    // loop is the sign that the notice has been drawn. Other idle events are passed on.
    if (m_loopLeft || !m_eventLoop || !m_eventLoop->IsRunning()) {
        event.Skip();
        return;
    }
    Log::Debug() << "PinPad dialog is showen exiting main event loop. Interaction with dialog is not possible (but "
                    "also not required).";
    // Leaves the loop without EndModal, which is what keeps the window up. The flag makes this
    // happen once per dialog.
    m_eventLoop->Exit(0);
    m_loopLeft = true;
}

} // namespace QelPKI2Lib
