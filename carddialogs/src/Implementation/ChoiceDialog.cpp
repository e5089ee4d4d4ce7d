/*
 * Shows one radio button per text with OK and Cancel below, and turns the chosen button into an
 * index. Both confirming paths, a click on OK and the Enter key, store the index while the radio
 * buttons still exist, so GetSelection later reads a plain number. Cancel leaves the stored index
 * as it was.
 */
#include "ChoiceDialog.h"

#include "../DialogLog.h"
#include "carddialogs/Texts.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

namespace QelCardDialogs::Implementation {

ChoiceDialog::ChoiceDialog(std::vector<std::string> choiceTexts)
    : Dialog(true, true)
    , choices(std::move(choiceTexts))
{
    Detail::TraceScope trace(__FILE__, __LINE__, "QelCardDialogs::Implementation::ChoiceDialog::ChoiceDialog",
                             Detail::LevelInfo);
    auto* radios = new wxBoxSizer(wxVERTICAL);
    column->Add(radios, 0, wxALIGN_CENTER_HORIZONTAL);
    bool firstOne = true;
    for (const std::string& choice : choices) {
        // Setting wxRB_GROUP on the first button alone puts all of them in one group, where
        // selecting one clears the others.
        auto* radio = new wxRadioButton(dialog, wxID_ANY, wxString::FromUTF8(choice), wxDefaultPosition,
                                        wxDefaultSize, firstOne ? wxRB_GROUP : 0, wxDefaultValidator, "radioButton");
        firstOne = false;
        radios->Add(radio, 0, wxALL, 5);
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    buttons->Add(new wxButton(dialog, wxID_OK, wxString::FromUTF8(OkText()), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button"),
                 0, wxEXPAND | wxALL, 5);
    buttons->Add(new wxButton(dialog, wxID_CANCEL, wxString::FromUTF8(CancelText()), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "button"),
                 0, wxEXPAND | wxALL, 5);

    dialog->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        // Skipping lets the dialog's own handling of OK and Cancel run afterwards and end the
        // modal run.
        event.Skip();
        if (event.GetId() == wxID_OK)
            StoreSelection();
    });
    dialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        event.Skip();
        const int key = event.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            StoreSelection();
            // Enter is turned into a click on OK. The event is queued, so it is handled after the
            // current key event.
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->AddPendingEvent(click);
        }
    });
}

ChoiceDialog::~ChoiceDialog() = default;

// Counts radio buttons in creation order up to the one that is on: with the third of four on, two
// are passed and the index is 2. Other children, such as the message text, are not counted.
void ChoiceDialog::StoreSelection()
{
    unsigned int index = 0;
    for (wxWindow* child : dialog->GetChildren()) {
        auto* radio = dynamic_cast<wxRadioButton*>(child);
        if (radio == nullptr)
            continue;
        if (radio->GetValue())
            break;
        ++index;
    }
    selection = index;
    Detail::Log(Detail::LevelInfo, "Success. Selected index " + std::to_string(selection));
}

} // namespace QelCardDialogs::Implementation
