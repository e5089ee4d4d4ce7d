/*
 * Builds a dialog with an OK button and a growing column of action buttons above it. Each action
 * button runs the caller's function in its event handler on the GUI thread, then optionally closes
 * the dialog. When the function throws, the exception goes to ReportFailure in the base class, and
 * ShowModal rethrows it after the modal run has ended.
 */
#include "ActionDialog.h"

#include "../DialogLog.h"
#include "carddialogs/Texts.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

namespace QelCardDialogs::Implementation {

ActionDialog::ActionDialog()
    : Dialog(true, true)
{
    Detail::TraceScope trace(__FILE__, __LINE__, "QelCardDialogs::Implementation::ActionDialog::ActionDialog",
                             Detail::LevelInfo);
    // This sizer is added before the OK button, so actions added later still appear above OK.
    actions = new wxBoxSizer(wxVERTICAL);
    column->Add(actions, 0, wxEXPAND);
    column->Add(new wxButton(dialog, wxID_OK, wxString::FromUTF8(OkText()), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button"),
                0, wxEXPAND | wxALL, 5);
}

ActionDialog::~ActionDialog() = default;

void ActionDialog::AddAction(std::string label, std::function<void()> action, bool closeAfter)
{
    auto* button = new wxButton(dialog, wxID_ANY, wxString::FromUTF8(label), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    actions->Add(button, 0, wxALIGN_CENTER_HORIZONTAL);
    button->Bind(wxEVT_BUTTON, [this, button, action, closeAfter](wxCommandEvent&) {
        // The buffer may point into the string: keep the string alive.
        const wxString shownLabel = button->GetLabel();
        const wxScopedCharBuffer utf8 = shownLabel.utf8_str();
        Detail::Log(Detail::LevelInfo, "Running action with label " +
                                           (utf8.data() != nullptr ? std::string(utf8.data(), utf8.length())
                                                                   : std::string("<conversion error>")));
        // A failing action must not unwind through the toolkit: it ends the
        // dialog and its caller gets the failure.
        try {
            action();
        } catch (const std::exception& e) {
            Detail::Log(Detail::LevelError, std::string("Caught std::exception in action: ") + e.what());
            ReportFailure(std::current_exception());
            // Returning here skips the close below, since ReportFailure has already ended a modal
            // run.
            return;
        } catch (...) {
            Detail::Log(Detail::LevelError, "Caught exception in action");
            ReportFailure(std::current_exception());
            return;
        }
        // Closing ends a modal run with Cancel, so GetResult reports false after such an action;
        // ending with OK is what makes it true.
        if (closeAfter)
            wxGetTopLevelParent(button)->Close();
    });
}

} // namespace QelCardDialogs::Implementation
